// Dialogs on real Qt windows: the modal loop with posted messages, the recursion guard, OK
// with a failed check, Esc and the close box, and the sequencer's device dialog through the
// windowed dialog host.

#include "UiFixture.h"

#include "framework/Dialog.h"
#include "framework/DialogHostQt.h"
#include "framework/DialogWindow.h"

#include "platform/Profile.h"
#include "seq/SeqTestSupport.h"
#include "support/RecordingMessageHook.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

namespace {

using namespace uitest;
using testing_support::RecordingMessageHook;

constexpr int kPass = 1063;

// Shared by two dialogs: the same edit, kPass, holds a number in PhraseDialog and a text in
// NameDialog.
fw::DialogLayout PhraseModeLayout() {
    fw::DialogLayout l;
    l.caption = "Phrase Mode";
    l.width = 186;
    l.height = 60;
    l.items = {
        {fw::ControlKind::GroupBox, fw::IDC_STATIC, "Pass Stage on:", 7, 7, 110, 28, 0},
        {fw::ControlKind::Edit, kPass, "", 14, 17, 30, 12, fw::kGroup},
        {fw::ControlKind::Label, fw::IDC_STATIC, "% of notes Correct", 48, 19, 66, 8, 0},
        {fw::ControlKind::DefaultButton, fw::IDOK, "OK", 129, 7, 50, 14, fw::kGroup},
        {fw::ControlKind::Button, fw::IDCANCEL, "Cancel", 129, 24, 50, 14, 0},
    };
    return l;
}

class PhraseDialog : public fw::Dialog {
public:
    PhraseDialog() : Dialog(PhraseModeLayout()) {}
    std::uint32_t m_pass = 90;
    // Run at the end of initialisation, when the window handle already exists; set it before
    // DoModal.
    std::function<void()> m_onInit;
    std::vector<fw::UINT> m_messages;
    int m_nested = 0;
    bool OnInitDialog() override {
        Dialog::OnInitDialog();
        m_nested = DoModal(); // the same dialog again, while it runs: refused
        if (m_onInit)
            m_onInit();
        return true;
    }
    void DoDataExchange(fw::DataExchange& dx) override {
        fw::DDX_Text(dx, kPass, m_pass);
        fw::DDV_MinMaxUInt(dx, m_pass, 1, 100);
    }
    fw::LRESULT OnMessage(fw::UINT message, fw::WPARAM, fw::LPARAM lParam) override {
        m_messages.push_back(message);
        if (lParam == 42)
            EndDialog(42);
        return 0;
    }
};

fw::DialogWindow* ModalDialog() {
    return dynamic_cast<fw::DialogWindow*>(QApplication::activeModalWidget());
}

// Runs `step` once the modal loop has started.
void OnceModal(std::function<void()> step) {
    // The zero timer fires when an event loop next runs, so calling this before DoModal puts the
    // step inside the modal loop. The step has to end the dialog, or DoModal does not return to
    // the test.
    QTimer::singleShot(0, [step = std::move(step)] {
        ASSERT_NE(ModalDialog(), nullptr);
        step();
    });
}

class DialogQtTest : public UiTest {};

TEST_F(DialogQtTest, AMessagePostedFromAnotherThreadArrivesDuringTheModalLoop) {
    PhraseDialog dlg;
    dlg.m_onInit = [&dlg] {
        // Read on the window's own thread and passed by value; the other thread touches only the
        // handle, not the dialog.
        const platform::HWND hwnd = dlg.GetSafeHwnd();
        // The join means both messages are queued before initialisation ends, so the modal loop
        // finds them waiting and delivers them in posting order. The second, with lParam 42, ends
        // the dialog with that result.
        std::thread([hwnd] {
            platform::PostMessage(hwnd, platform::WM_USER + 7, 0, 1);
            platform::PostMessage(hwnd, platform::WM_USER + 8, 0, 42);
        }).join();
    };
    EXPECT_EQ(dlg.DoModal(), 42);
    EXPECT_EQ(dlg.m_messages,
              (std::vector<fw::UINT>{platform::WM_USER + 7, platform::WM_USER + 8}));
    // -1 is the answer of the refused inner DoModal, and the outer run was not disturbed by it.
    EXPECT_EQ(dlg.m_nested, -1);
    EXPECT_FALSE(dlg.IsRunning());
    EXPECT_EQ(dlg.GetSafeHwnd(), nullptr);
}

TEST_F(DialogQtTest, OkWithAFailedCheckKeepsTheDialogOpenAndFocusesTheField) {
    RecordingMessageHook hook;
    PhraseDialog dlg;
    // Below the allowed 1, but filling the field does not check the range, so the dialog opens
    // showing 0.
    dlg.m_pass = 0;
    OnceModal([&] {
        fw::DialogWindow* window = ModalDialog();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        auto* edit = qobject_cast<QLineEdit*>(window->Control(kPass));
        auto* ok = qobject_cast<QPushButton*>(window->Control(fw::IDOK));
        ASSERT_TRUE(edit && ok);
        EXPECT_EQ(edit->text(), "0");
        // click() runs the OK handling before it returns, and the hook stands in for the message
        // box, so the results can be checked on the next lines.
        ok->click();
        EXPECT_EQ(ModalDialog(), window);
        ASSERT_EQ(hook.Messages().size(), 1u);
        EXPECT_EQ(hook.Messages()[0].text, "Please enter an integer between 1 and 100.");
        EXPECT_EQ(hook.Messages()[0].caption, "Test App"); // the application's name
        EXPECT_EQ(window->focusWidget(), edit);
        EXPECT_EQ(edit->selectedText(), "0");
        edit->setText("75");
        ok->click();
    });
    EXPECT_EQ(dlg.DoModal(), fw::IDOK);
    EXPECT_EQ(dlg.m_pass, 75u);
}

// A text longer than its field's limit stays whole when the dialog fills the field, and OK
// reports it instead of taking a silently shortened text.
class NameDialog : public fw::Dialog {
public:
    NameDialog() : Dialog(PhraseModeLayout()) {}
    std::string m_name = "a lesson name of 30 characters";
    void DoDataExchange(fw::DataExchange& dx) override {
        fw::DDX_Text(dx, kPass, m_name);
        fw::DDV_MaxChars(dx, m_name, 7);
    }
};

TEST_F(DialogQtTest, FillingAFieldBeyondItsLimitKeepsTheTextAndOkReportsIt) {
    RecordingMessageHook hook;
    NameDialog dlg;
    OnceModal([&] {
        fw::DialogWindow* window = ModalDialog();
        auto* edit = qobject_cast<QLineEdit*>(window->Control(kPass));
        EXPECT_EQ(edit->text(), "a lesson name of 30 characters");
        qobject_cast<QPushButton*>(window->Control(fw::IDOK))->click();
        ASSERT_EQ(hook.Messages().size(), 1u);
        EXPECT_EQ(hook.Messages()[0].text, "Please enter no more than 7 characters.");
        edit->clear();
        // Simulated keys go through the field's limit, one by one: of the 11 characters the first
        // 7 stay, the last of them the space after "and".
        QTest::keyClicks(edit, "C4 and more");
        EXPECT_EQ(edit->text(), "C4 and "); // typing stops at the limit
        // Ended directly with the cancel result, so the shortened text is not read back.
        dlg.EndDialog(fw::IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), fw::IDCANCEL);
}

TEST_F(DialogQtTest, EscAndTheCloseBoxCancel) {
    for (const bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox);
        PhraseDialog dlg;
        OnceModal([closeBox] {
            fw::DialogWindow* window = ModalDialog();
            // A text that could not be read as a number, so a cancel that ran the exchange would
            // show up.
            qobject_cast<QLineEdit*>(window->Control(kPass))->setText("not a number");
            if (closeBox)
                window->close();
            else
                QTest::keyClick(window, Qt::Key_Escape);
        });
        EXPECT_EQ(dlg.DoModal(), fw::IDCANCEL);
        EXPECT_EQ(dlg.m_pass, 90u);
    }
}

TEST_F(DialogQtTest, ADialogWithoutOwnerBlocksTheMainWindow) {
    PhraseDialog dlg;
    OnceModal([&] {
        fw::DialogWindow* window = ModalDialog();
        EXPECT_EQ(window->parentWidget(), Window());
        EXPECT_EQ(window->windowModality(), Qt::ApplicationModal);
        // Layout in dialog units: 186 x 60 with the font's base units.
        const fw::DialogBaseUnits units = window->BaseUnits();
        // Adding half the divisor before an integer division rounds to nearest. With base units of
        // 6 x 13, 186 x 6 = 1116, plus 2 and divided by 4 gives 279; 60 x 13 = 780, plus 4 and
        // divided by 8 gives 98 where plain division gives 97.
        EXPECT_EQ(window->width(), (186 * units.cx + 2) / 4);
        EXPECT_EQ(window->height(), (60 * units.cy + 4) / 8);
        window->grab().save(QString::fromStdString(ImagePath("phrase_dialog.png")));
        dlg.EndDialog(fw::IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), fw::IDCANCEL);
}

// The sequencer's device choice through the windowed host: the dialog shows the loopback
// devices, the user toggles items, OK writes the choice to the INI file.
TEST_F(DialogQtTest, TheSequencersDeviceDialogShowsAndChoosesThroughTheWindowedHost) {
    fw::QtDialogHost host;
    RecordingMessageHook hook; // the sequencer's "Please select MIDI devices ..." first
    seq_test::Harness h(false, {"Keys A", "Keys B", "Keys C"}, {"Synth A", "Synth B"},
                        Path("MavonSeq.so"));
    std::string caption;
    QStringList inputs;
    // Queued before SeqInitMidi, which does not return until the dialog is closed. The references
    // stay valid because the step runs inside that call.
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        caption = modal->windowTitle().toStdString();
        auto lists = modal->findChildren<QListWidget*>();
        ASSERT_EQ(lists.size(), 2);
        // findChildren promises nothing about position, so the lists are told apart by it: the one
        // further left holds the inputs.
        QListWidget* in = lists[0]->geometry().x() < lists[1]->geometry().x() ? lists[0] : lists[1];
        QListWidget* out = in == lists[0] ? lists[1] : lists[0];
        for (int i = 0; i < in->count(); ++i)
            inputs << in->item(i)->text();
        // Clicks the middle of a row. Item rectangles are in viewport coordinates, so the viewport
        // gets the event and not the list itself.
        auto click = [](QListWidget* list, int row) {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualItemRect(list->item(row)).center());
        };
        click(in, 0);
        click(in, 2);
        click(out, 1);
        click(out, 1); // a second click takes the choice back
        click(out, 0);
        modal->grab().save(QString::fromStdString(ImagePath("device_dialog.png")));
        for (QPushButton* b : modal->findChildren<QPushButton*>())
            if (b->text() == "OK")
                b->click();
    });
    EXPECT_EQ(h.Seq().SeqInitMidi(1), 1);
    ASSERT_FALSE(hook.Messages().empty());
    EXPECT_EQ(hook.Messages()[0].text, "Please select MIDI devices ...");
    EXPECT_EQ(caption, "Mavon Sequencer - Select MIDI devices");
    EXPECT_EQ(inputs, (QStringList{"Keys A", "Keys B", "Keys C"}));
    const std::string ini = Path("MavonSeq.INI");
    auto value = [&ini](const char* section, const char* key) {
        char text[64] = {};
        // The default "-" cannot be mistaken for a device name here, so it marks a key that is not
        // in the file.
        platform::GetPrivateProfileString(section, key, "-", text, sizeof text, ini);
        return std::string(text);
    };
    EXPECT_EQ(value("MIDI Input Devices", "0"), "Keys A");
    // Entries are numbered without gaps: rows 0 and 2 were chosen, and Keys C is written under 1.
    EXPECT_EQ(value("MIDI Input Devices", "1"), "Keys C");
    EXPECT_EQ(value("MIDI Input Devices", "2"), "-");
    EXPECT_EQ(value("MIDI Output Devices", "0"), "Synth A");
    // Synth B was clicked twice, so it is off again and Synth A is the only output.
    EXPECT_EQ(value("MIDI Output Devices", "1"), "-");
}

TEST_F(DialogQtTest, EnterInADialogWithoutADefaultButtonIsOk) {
    fw::QtDialogHost host;
    // The single button is of the plain kind and not the default one, so Enter has no button
    // marked for it.
    const platform::DialogTemplate chooser{
        "Chooser",
        100,
        60,
        {{platform::DialogControl::Kind::Button, platform::IDOK, "OK", 4, 40, 40, 14}}};
    QTimer::singleShot(0, [] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        QTest::keyClick(modal, Qt::Key_Return);
    });
    auto proc = [](platform::HWND dialog, platform::UINT message, platform::WPARAM wParam,
                   platform::LPARAM) -> platform::LRESULT {
        // Enter has to arrive as WM_COMMAND with IDOK, just like a click; the 5 passed here is
        // what DialogBoxParam returns.
        if (message == platform::WM_COMMAND && wParam == platform::IDOK)
            platform::GetDialogHost()->EndDialog(dialog, 5);
        return 0;
    };
    EXPECT_EQ(host.DialogBoxParam(chooser, nullptr, proc, 0), 5);
}

TEST_F(DialogQtTest, CancellingTheDeviceDialogLeavesTheIniFileAlone) {
    fw::QtDialogHost host;
    RecordingMessageHook hook;
    seq_test::Harness h(false, {"Keys A"}, {"Synth A"}, Path("MavonSeq.so"));
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before the sequencer starts.
    std::ofstream(Path("MavonSeq.INI")) << "[MIDI Input Devices]\n0=Keys A\n";
    QTimer::singleShot(0, [] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    h.Seq().SeqInitMidi(1);
    std::ifstream in(Path("MavonSeq.INI"));
    std::stringstream text;
    text << in.rdbuf();
    // Compares the whole file, so even rewriting the same device in another form would fail.
    EXPECT_EQ(text.str(), "[MIDI Input Devices]\n0=Keys A\n");
}

} // namespace
