/*
 * Keeps one help path for the process and hands a help file to the desktop, with separate messages
 * for a file that is absent and one that nothing can open.
 */
#include "framework/Help.h"

#include "framework/Globals.h"
#include "framework/StringTable.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

#include <filesystem>
#include <system_error>

namespace fw {

namespace {
std::string& HelpFile() {
    // Created on first use, so setting the path works during static initialisation too.
    // GetHelpFile returns a reference to this same string and therefore sees later changes.
    static std::string path;
    return path;
}
} // namespace

void SetHelpFile(const std::string& path) {
    HelpFile() = path;
}

const std::string& GetHelpFile() {
    return HelpFile();
}

bool OpenHelp(const std::string& path) {
    std::error_code ec;
    // The error_code overload reports a failed lookup as false instead of throwing, so an
    // unreadable path, a folder and an empty path all end in this message.
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) {
        MessageBox(FormatString1(kMsgHelpMissing, path.empty() ? "(none)" : path),
                   platform::MB_OK | platform::MB_ICONEXCLAMATION);
        return false;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)))) {
        MessageBox(FormatString1(kMsgHelpNoViewer, path),
                   platform::MB_OK | platform::MB_ICONEXCLAMATION);
        return false;
    }
    return true;
}

} // namespace fw
