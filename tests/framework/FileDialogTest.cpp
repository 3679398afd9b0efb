// The open-file dialog (filters, starting folder, the chosen folder made current) and files
// dropped on the main window.

#include "UiFixture.h"

#include "framework/FileDialog.h"
#include "framework/Globals.h"

#include <QDropEvent>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMimeData>
#include <QTimer>
#include <QTreeView>
#include <QUrl>

#include <fstream>

namespace {

using namespace uitest;

TEST(FileFilterTest, TemplateFiltersThenAllFiles) {
    // A filter name that already shows its pattern is kept as it is; "Other" has none, so its
    // extension is added as "(*.oth)". The entry for all files comes last.
    EXPECT_EQ(
        fw::OpenFileNameFilters({{"Mavon Lesson (*.mav)", ".mav"}, {"Other", ".oth"}}),
        (std::vector<std::string>{"Mavon Lesson (*.mav)", "Other (*.oth)", "All Files (*.*)"}));
    EXPECT_EQ(fw::OpenFileNameFilters({}), (std::vector<std::string>{"All Files (*.*)"}));
}

// The current folder is shared by the whole process, and these tests and the dialog itself change
// it, so it is saved before each test and put back after it.
class FileDialogTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        m_previous = fw::GetCurrentFolder();
    }
    void TearDown() override {
        // Put back before the base class cleans up, the reverse of the order in SetUp.
        fw::SetCurrentFolder(m_previous);
        UiTest::TearDown();
    }
    std::string m_previous;
};

TEST_F(FileDialogTest, StartsInTheCurrentFolderAndMakesTheChosenFilesFolderCurrent) {
    std::filesystem::create_directories(m_folder / "Lessons");
    const std::string chosen = (m_folder / "Lessons" / "01 Beginner.mav").string();
    // The file has to exist for the dialog to accept it as a file to open.
    std::ofstream(chosen) << "x";
    ASSERT_TRUE(fw::SetCurrentFolder(m_folder.string()));
    QString startedIn;
    QStringList filters;
    // PromptOpenFileName blocks in a modal loop of its own. A timer started beforehand fires
    // inside that loop, where the dialog is already up and can be driven.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        startedIn = dialog->directory().absolutePath();
        filters = dialog->nameFilters();
        dialog->selectFile(QString::fromStdString(chosen));
        // QFileDialog::accept is protected, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    const std::optional<std::string> path =
        fw::PromptOpenFileName({{"Mavon Lesson (*.mav)", ".mav"}});
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, chosen);
    EXPECT_EQ(startedIn.toStdString(), m_folder.string());
    // The dialog shows "(*)" where OpenFileNameFilters gives "(*.*)"; in Qt "*.*" would leave out
    // names without a dot.
    EXPECT_EQ(filters, (QStringList{"Mavon Lesson (*.mav)", "All Files (*)"}));
    // The folder changed from m_folder to its Lessons subfolder because the choice was accepted.
    EXPECT_EQ(fw::GetCurrentFolder(), (m_folder / "Lessons").string());
}

TEST_F(FileDialogTest, ALongLessonNameShowsWhole) {
    const std::string name = "03 Beginner - Three Beats, 3_4 Time.mav";
    std::ofstream(m_folder / name) << "x";
    std::ofstream(m_folder / "a.mav") << "x";
    ASSERT_TRUE(fw::SetCurrentFolder(m_folder.string()));
    // Measured while the dialog is up and compared after it has closed, when its widgets are no
    // longer available.
    int nameColumn = 0, nameWidth = 0, columns = 0, room = 0;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // "treeView" is the object name Qt gives the detail list inside its own file dialog.
        auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(tree, nullptr);
        nameColumn = tree->header()->sectionSize(0);
        // The column has to hold the icon as well as the text, so both widths are added.
        nameWidth = QFontMetrics(tree->font()).horizontalAdvance(QString::fromStdString(name)) +
                    tree->iconSize().width();
        columns = tree->header()->length();
        room = tree->viewport()->width();
        // Ends the modal loop; without it the call below would not return.
        dialog->reject();
    });
    EXPECT_FALSE(fw::PromptOpenFileName({{"Mavon Lesson (*.mav)", ".mav"}}));
    EXPECT_GT(nameColumn, nameWidth);
    // The header length is the sum of the column widths, so a value above the viewport's width
    // would mean a horizontal scroll bar.
    EXPECT_LE(columns, room) << "every column in view, without scrolling sideways";
}

TEST_F(FileDialogTest, CancelKeepsTheCurrentFolder) {
    ASSERT_TRUE(fw::SetCurrentFolder(m_folder.string()));
    QTimer::singleShot(0, [] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()))
            dialog->reject();
    });
    // A cancelled dialog gives an empty optional, and the current folder is left alone.
    EXPECT_FALSE(fw::PromptOpenFileName({}));
    EXPECT_EQ(fw::GetCurrentFolder(), m_folder.string());
}

TEST_F(FileDialogTest, DroppedFilesOpenEachAndOtherDropsAreRefused) {
    std::vector<std::string> opened;
    ASSERT_TRUE(
        fw::AcceptDroppedFiles(*m_main, [&opened](const std::string& p) { opened.push_back(p); }));
    QMimeData files;
    // A name that is not UTF-8 (Latin-1 "Übung", as an old file system may hold it) and one that is.
    files.setUrls({QUrl::fromLocalFile("/l/a.mav"), QUrl("https://example.org/b.mav"),
                   QUrl::fromLocalFile("/l/c.mav"), QUrl("file:///l/%DCbung%20%FF.mav"),
                   QUrl::fromLocalFile(QString::fromUtf8("/l/\xc3\x9c 100%.mav"))});
    const QPointF at(20, 20);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Window(), &enter);
    // One local file is enough for the drag to be accepted, although the list also holds a web
    // address.
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Window(), &drop);
    // The web address is skipped and the order kept. Percent codes become raw bytes: %DC gives
    // 0xDC and %20 a space, without a detour through UTF-8. The literal is split after \xdc
    // because the b of "bung" would otherwise be read as another hex digit.
    EXPECT_EQ(opened, (std::vector<std::string>{"/l/a.mav", "/l/c.mav", "/l/\xdc" "bung \xff.mav",
                                                "/l/\xc3\x9c 100%.mav"}));

    QMimeData text;
    text.setText("just text");
    QDragEnterEvent refused(at.toPoint(), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    // Clears the flag first, so that it can be set afterwards only by a handler that accepts the
    // text.
    refused.ignore();
    QApplication::sendEvent(Window(), &refused);
    EXPECT_FALSE(refused.isAccepted());
}

} // namespace
