#include "framework/FileDialog.h"

#include "framework/App.h"
#include "framework/Frame.h"
#include "framework/Globals.h"
#include "framework/QtBackend.h"
#include "framework/QtText.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMainWindow>
#include <QMimeData>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QTreeView>
#include <QUrl>

#include <algorithm>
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

namespace {

// Lesson names are long ("03 Beginner - Three Beats, 3_4 Time.mav"): the list shows each name of
// the folder the dialog opens in whole, the dialog as wide as the columns then need.
void FitNames(QFileDialog& dialog) {
    dialog.setViewMode(QFileDialog::Detail);
    auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!tree)
        return;
    const QFontMetrics metrics(tree->font());
    int longest = 0;
    std::error_code error;
    int looked = 0;
    for (std::filesystem::directory_iterator it(dialog.directory().absolutePath().toStdString(),
                                                error),
         end;
         !error && it != end && looked < 1000; it.increment(error), ++looked)
        longest = std::max(longest, metrics.horizontalAdvance(
                                        QString::fromStdString(it->path().filename().string())));
    // Room for the file's icon and the cell's margins.
    const int wanted = longest + tree->iconSize().width() + 3 * metrics.averageCharWidth() + 16;
    QHeaderView* header = tree->header();
    if (header->sectionSize(0) < wanted)
        header->resizeSection(0, wanted);
    // The list's width is known once the dialog is laid out, when it shows.
    class Widen : public QObject {
    public:
        Widen(QFileDialog& dialog, QTreeView* tree) : QObject(&dialog), m_tree(tree) {}
        bool eventFilter(QObject* watched, QEvent* event) override {
            auto* dialog = qobject_cast<QWidget*>(watched);
            if (event->type() != QEvent::Show || !dialog || !m_tree)
                return false;
            const int missing = m_tree->header()->length() +
                                m_tree->verticalScrollBar()->sizeHint().width() +
                                2 * m_tree->frameWidth() - m_tree->width();
            if (missing > 0) {
                int width = dialog->width() + missing;
                if (const QScreen* screen = dialog->screen())
                    width = std::min(width, screen->availableGeometry().width());
                dialog->resize(width, dialog->height());
            }
            dialog->removeEventFilter(this);
            return false;
        }

    private:
        QPointer<QTreeView> m_tree;
    };
    dialog.installEventFilter(new Widen(dialog, tree));
}

} // namespace

std::optional<std::string> PromptOpenFileName(const std::vector<FileFilter>& filters,
                                              QWidget* parent, const std::string& title) {
    if (!parent)
        if (MainFrame* main = GetMainWnd())
            parent = QtFrameWindow(*main);
    QFileDialog dialog(parent, FromWindows1252(title), QString::fromStdString(GetCurrentFolder()));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    QStringList names;
    for (const std::string& f : OpenFileNameFilters(filters))
        names << FromWindows1252(f);
    // "*.*" would ask for a dot; the last filter stands for every file.
    names.back() = "All Files (*)";
    dialog.setNameFilters(names);
    FitNames(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const std::string path = dialog.selectedFiles().front().toStdString();
    SetCurrentFolder(std::filesystem::path(path).parent_path().string());
    return path;
}

bool FileOpen(App& app) {
    const std::optional<std::string> path = PromptOpenFileName(app.GetDocManager().GetFilters());
    return path && app.OpenDocumentFile(*path) != nullptr;
}

namespace {

std::vector<std::string> LocalFiles(const QMimeData* data) {
    std::vector<std::string> files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            files.push_back(url.toLocalFile().toStdString());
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
