/*
 * Runs the modal open dialog and takes files dropped on the main window; unless a caller passes
 * its own `open`, both lead to App::OpenDocumentFile. Paths leave here as the file system's own
 * bytes, which the document code can use directly. Two event filters support this: one widens the
 * dialog's file list when it shows, the other picks local files out of drags and drops. Each
 * filter is a child of the Qt object it watches and is deleted with it.
 */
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
#include <QFontMetrics>
#include <QHeaderView>
#include <QMainWindow>
#include <QMimeData>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>
#include <QUrl>

#include <algorithm>
#include <filesystem>

namespace fw {

// A name that already holds a parenthesis is taken to carry its pattern: "Mavon Lesson (*.mav)"
// stays as it is, while "Text" with ".txt" becomes "Text (*.txt)".
std::vector<std::string> OpenFileNameFilters(const std::vector<FileFilter>& filters) {
    std::vector<std::string> out;
    for (const auto& [name, ext] : filters) {
        const std::string pattern = "*" + ext;
        out.push_back(name.find('(') != std::string::npos ? name : name + " (" + pattern + ")");
    }
    out.push_back("All Files (*.*)");
    return out;
}

namespace {

// Lesson names are long ("03 Beginner - Three Beats, 3_4 Time.mav"): the list shows each name of
// the folder the dialog opens in whole, and the dialog is as wide as the columns then need.
// Done when the dialog shows and once more after, since the dialog lays out its list (and
// restores the user's column widths) only while it is shown.
class FitNames : public QObject {
public:
    explicit FitNames(QFileDialog& dialog) : QObject(&dialog), m_dialog(&dialog) {
        dialog.setViewMode(QFileDialog::Detail);
        // Looks up the list by its object name inside Qt's dialog. When there is no such child,
        // m_tree stays null and Fit changes nothing.
        m_tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
        const QFontMetrics metrics(m_tree ? m_tree->font() : dialog.font());
        int longest = 0;
        std::error_code error;
        int looked = 0;
        // Errors go to the error code instead of being thrown, so an unreadable folder just ends
        // the scan. At most 1000 entries are measured, which keeps a huge folder from holding up
        // the dialog.
        for (std::filesystem::directory_iterator
                 it(dialog.directory().absolutePath().toStdString(), error),
             end;
             !error && it != end && looked < 1000; it.increment(error), ++looked)
            longest = std::max(longest, metrics.horizontalAdvance(QString::fromStdString(
                                            it->path().filename().string())));
        // Room for the file's icon and the cell's margins.
        m_nameWidth = longest + (m_tree ? m_tree->iconSize().width() : 16) +
                      3 * metrics.averageCharWidth() + 16;
        dialog.installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            Fit();
            // This filter runs before the dialog handles its own Show event, so the second fit
            // waits for the event loop. With `this` as context, the call is dropped if the filter
            // is deleted first.
            QTimer::singleShot(0, this, [this] { Fit(); });
        }
        return false;
    }

private:
    // Only ever widens the name column: one that is already broad enough keeps its width.
    void Fit() {
        if (!m_dialog || !m_tree)
            return;
        QHeaderView* header = m_tree->header();
        if (header->sectionSize(0) < m_nameWidth)
            header->resizeSection(0, m_nameWidth);
        // The width the list lacks. Columns of 700, a scroll bar of 16 and a frame of 1 on each
        // side need 718; a list 500 wide lacks 218, and the dialog grows by that much.
        const int missing = header->length() + m_tree->verticalScrollBar()->sizeHint().width() +
                            2 * m_tree->frameWidth() - m_tree->width();
        if (missing <= 0)
            return;
        int width = m_dialog->width() + missing;
        // A very long name must not push the dialog beyond the screen's usable width.
        if (const QScreen* screen = m_dialog->screen())
            width = std::min(width, screen->availableGeometry().width());
        m_dialog->resize(width, m_dialog->height());
    }

    QPointer<QFileDialog> m_dialog;
    QPointer<QTreeView> m_tree;
    int m_nameWidth = 0;
};

} // namespace

std::optional<std::string> PromptOpenFileName(const std::vector<FileFilter>& filters,
                                              QWidget* parent, const std::string& title) {
    if (!parent)
        if (MainFrame* main = GetMainWnd())
            parent = QtFrameWindow(*main);
    QFileDialog dialog(parent, FromWindows1252(title), QFile::decodeName(GetCurrentFolder().c_str()));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    QStringList names;
    // OpenFileNameFilters adds its "All Files" entry even for no filters, so the list is never
    // empty and back() below is valid.
    for (const std::string& f : OpenFileNameFilters(filters))
        names << FromWindows1252(f);
    // "*.*" would ask for a dot; the last filter stands for every file.
    names.back() = "All Files (*)";
    dialog.setNameFilters(names);
    // The dialog owns the filter through the QObject parent, so it is freed when the dialog leaves
    // scope.
    new FitNames(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    // Back from Qt's text to file system bytes, the reverse of decodeName above. The current
    // folder changes only from here on, so Cancel leaves it alone.
    const std::string path = QFile::encodeName(dialog.selectedFiles().front()).toStdString();
    SetCurrentFolder(std::filesystem::path(path).parent_path().string());
    return path;
}

// Cancel and a document that fails to open both answer false; the caller can't tell them apart.
bool FileOpen(App& app) {
    const std::optional<std::string> path = PromptOpenFileName(app.GetDocManager().GetFilters());
    return path && app.OpenDocumentFile(*path) != nullptr;
}

// A path "/a%20b%E9" gives "/a b" followed by the single byte 0xE9. The fully encoded form is
// plain ASCII, so toLatin1 loses nothing.
std::string LocalFileBytes(const QUrl& url) {
    // A file URL carries the name's bytes percent-encoded; decoding them as text would turn a
    // name that is not UTF-8 into replacement characters and so into a file that does not exist.
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString();
}

namespace {

// Remote URLs are left out, so a mixed drag counts as its local files alone.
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
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both events. Both
            // need accepting, or Qt refuses the drop.
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (!LocalFiles(drag->mimeData()).empty()) {
                drag->acceptProposedAction();
                return true;
            }
        } else if (event->type() == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(event);
            // The paths are copied out before the first document opens, so the loop does not
            // depend on the event's data.
            const std::vector<std::string> files = LocalFiles(drop->mimeData());
            if (!files.empty()) {
                drop->acceptProposedAction();
                for (const std::string& file : files)
                    m_open(file);
                return true;
            }
        }
        // A drag without local files falls through to the window's normal handling.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(const std::string&)> m_open;
};

} // namespace

// The window owns the filter and the filter holds `open`, so whatever `open` refers to must last
// as long as the window.
bool AcceptDroppedFiles(MainFrame& frame, std::function<void(const std::string&)> open) {
    QMainWindow* window = QtFrameWindow(frame);
    if (!window)
        return false;
    // The default asks for the application at each drop instead of keeping a pointer to it, so a
    // drop with no application object does nothing.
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
