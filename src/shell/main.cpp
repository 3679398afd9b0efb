// MavonCT: the sight-reading trainer.

#include "framework/DialogHostQt.h"
#include "framework/QtBackend.h"
#include "shell/MavApp.h"
#include "shell/QtImages.h"

#include <QApplication>
#include <QIcon>

#include <string>
#include <vector>

int main(int argc, char** argv) {
    QApplication qt(argc, argv);
    QApplication::setApplicationName(QStringLiteral("MavonCT"));
    QApplication::setWindowIcon(QIcon(ProgramIconPixmap()));
    fw::QtBackend backend;
    fw::QtDialogHost dialogHost;
    CMavApp app(std::vector<std::string>(argv + 1, argv + argc));
    const int code = app.Run();
    // A start that handed its lesson to the running program has done its work.
    return app.HandedOver() ? 0 : code;
}
