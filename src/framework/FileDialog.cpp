#include "framework/FileDialog.h"

#include "framework/App.h"
#include "framework/Frame.h"
#include "framework/Globals.h"
#include "framework/QtBackend.h"
#include "framework/QtText.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QMainWindow>
#include <QMimeData>
#include <QUrl>

#include <filesystem>

namespace fw {

std::vector<std::string> OpenFileNameFilters(const std::vector<FileFilter>& filters) {
    std::vector<std::string> out;
    for (const auto& [name, ext] : filters) {
        const std::string pattern = "*" + ext;
        out.push_back(name.find('(') != std::string::npos ? name : name + " (" + pattern + ")");
    }
    out.push_back("All Files (*.*)");
    return out;
}

std::optional<std::string> PromptOpenFileName(const std::vector<FileFilter>& filters,
                                              QWidget* parent, const std::string& title) {
    if (!parent)
        if (MainFrame* main = GetMainWnd())
            parent = QtFrameWindow(*main);
    QFileDialog dialog(parent, FromWindows1252(title), QFile::decodeName(GetCurrentFolder().c_str()));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    QStringList names;
    for (const std::string& f : OpenFileNameFilters(filters))
        names << FromWindows1252(f);
    // "*.*" would ask for a dot; the last filter stands for every file.
    names.back() = "All Files (*)";
    dialog.setNameFilters(names);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const std::string path = QFile::encodeName(dialog.selectedFiles().front()).toStdString();
    SetCurrentFolder(std::filesystem::path(path).parent_path().string());
    return path;
}

bool FileOpen(App& app) {
    const std::optional<std::string> path = PromptOpenFileName(app.GetDocManager().GetFilters());
    return path && app.OpenDocumentFile(*path) != nullptr;
}

std::string LocalFileBytes(const QUrl& url) {
    // A file URL carries the name's bytes percent-encoded; decoding them as text would turn a
    // name that is not UTF-8 into replacement characters and so into a file that does not exist.
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString();
}

namespace {

std::vector<std::string> LocalFiles(const QMimeData* data) {
    std::vector<std::string> files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            files.push_back(LocalFileBytes(url));
    return files;
}

class DropFilter : public QObject {
public:
    DropFilter(QObject* parent, std::function<void(const std::string&)> open)
        : QObject(parent), m_open(std::move(open)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (!LocalFiles(drag->mimeData()).empty()) {
                drag->acceptProposedAction();
                return true;
            }
        } else if (event->type() == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(event);
            const std::vector<std::string> files = LocalFiles(drop->mimeData());
            if (!files.empty()) {
                drop->acceptProposedAction();
                for (const std::string& file : files)
                    m_open(file);
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(const std::string&)> m_open;
};

} // namespace

bool AcceptDroppedFiles(MainFrame& frame, std::function<void(const std::string&)> open) {
    QMainWindow* window = QtFrameWindow(frame);
    if (!window)
        return false;
    if (!open)
        open = [](const std::string& path) {
            if (App* app = GetApp())
                app->OpenDocumentFile(path);
        };
    window->setAcceptDrops(true);
    window->installEventFilter(new DropFilter(window, std::move(open)));
    return true;
}

} // namespace fw
