// Dialog data exchange on the fake control map: every field kind both ways, every validation
// message, and what a failed check does to the dialog.

#include "framework/DialogTestRunner.h"

#include "support/RecordingMessageHook.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace fw;
using testing_support::RecordingMessageHook;

enum : int {
    kInt = 100,
    kRangeInt = 101,
    kUInt = 102,
    kByte = 103,
    kText = 104,
    kCheck = 105,
    kRadio0 = 106,
    kRadio1 = 107,
    kRadio2 = 108,
    kAfterRadio = 109,
    kCombo = 110,
    kLate = 111,
};

// Layout order and the kGroup flags decide the radio group, not the ids. kRadio0 opens the group,
// the label in the middle is passed over, and kAfterRadio closes it by opening one of its own, so
// the group is kRadio0, kRadio1, kRadio2.
DialogLayout AllKinds() {
    DialogLayout l;
    l.caption = "All kinds";
    l.items = {
        {ControlKind::Edit, kInt, "", 0, 0, 40, 12, kGroup},
        {ControlKind::Edit, kRangeInt, "", 0, 0, 40, 12, 0},
        {ControlKind::Edit, kUInt, "", 0, 0, 40, 12, 0},
        {ControlKind::Edit, kByte, "", 0, 0, 40, 12, 0},
        {ControlKind::Edit, kText, "", 0, 0, 40, 12, 0},
        {ControlKind::CheckBox, kCheck, "&Check", 0, 0, 40, 12, 0},
        {ControlKind::RadioButton, kRadio0, "A", 0, 0, 40, 12, kGroup},
        {ControlKind::Label, IDC_STATIC, "between", 0, 0, 40, 12, 0},
        {ControlKind::RadioButton, kRadio1, "B", 0, 0, 40, 12, 0},
        {ControlKind::RadioButton, kRadio2, "C", 0, 0, 40, 12, 0},
        {ControlKind::RadioButton, kAfterRadio, "other group", 0, 0, 40, 12, kGroup},
        {ControlKind::DropList, kCombo, "", 0, 0, 40, 60, kGroup},
        {ControlKind::Edit, kLate, "", 0, 0, 40, 12, 0},
        {ControlKind::DefaultButton, IDOK, "OK", 0, 0, 40, 14, kGroup},
        {ControlKind::Button, IDCANCEL, "Cancel", 0, 0, 40, 14, 0},
    };
    return l;
}

class AllKindsDialog : public Dialog {
public:
    AllKindsDialog() : Dialog(AllKinds()) {}

    // The defaults pass each check below, so a test that fills in nothing can still press OK: 5
    // lies within 1 to 10, and -1 stands for no radio button or list item chosen.
    std::int32_t m_int = 0, m_rangeInt = 5, m_check = 0, m_radio = -1, m_combo = -1, m_late = 0;
    std::uint32_t m_uint = 0;
    std::uint8_t m_byte = 0;
    std::string m_text;
    int m_changes = 0;

    bool OnInitDialog() override {
        // The list needs its strings before the exchange puts an index into it; index 1 can select
        // Eighth only once that item exists.
        for (const char* s : {"Quarter", "Eighth", "Sixteenth"})
            Controls()->AddString(kCombo, s);
        return Dialog::OnInitDialog();
    }
    // One function serves both directions. Each DDV call comes right after the DDX call for the
    // same member, because it is given no control id and a failure has to focus the field
    // exchanged last. A failed check also ends the exchange, so members further down keep their
    // old values.
    void DoDataExchange(DataExchange& dx) override {
        DDX_Text(dx, kInt, m_int);
        DDX_Text(dx, kRangeInt, m_rangeInt);
        DDV_MinMaxInt(dx, m_rangeInt, 1, 10);
        DDX_Text(dx, kUInt, m_uint);
        DDV_MinMaxUInt(dx, m_uint, 0, 400);
        // No DDV call follows, yet 256 is refused: the 0 to 255 limit comes from the exchange of a
        // byte itself.
        DDX_Text(dx, kByte, m_byte);
        DDX_Text(dx, kText, m_text);
        // While filling, this also sets the edit's limit to 5 characters; while reading, it checks
        // the length.
        DDV_MaxChars(dx, m_text, 5);
        DDX_Check(dx, kCheck, m_check);
        DDX_Radio(dx, kRadio0, m_radio);
        DDX_CBIndex(dx, kCombo, m_combo);
        DDX_Text(dx, kLate, m_late);
    }
    bool OnCommand(int id, int code) override {
        if (id == kText && code == EN_CHANGE)
            ++m_changes;
        return Dialog::OnCommand(id, code);
    }
};

TEST(DataExchangeTest, FillsEveryKindOfControl) {
    AllKindsDialog dlg;
    dlg.m_int = -12;
    dlg.m_uint = 400;
    dlg.m_byte = 255;
    dlg.m_text = "abc";
    dlg.m_check = 1;
    dlg.m_radio = 2;
    dlg.m_combo = 1;
    DialogTestRunner run(dlg);
    ASSERT_TRUE(run.Open());
    FakeDialogControls& c = run.Controls();
    EXPECT_EQ(c.GetText(kInt), "-12");
    EXPECT_EQ(c.GetText(kRangeInt), "5");
    EXPECT_EQ(c.GetText(kUInt), "400");
    EXPECT_EQ(c.GetText(kByte), "255");
    EXPECT_EQ(c.GetText(kText), "abc");
    EXPECT_EQ(c.Find(kText)->limit, 5);
    EXPECT_EQ(c.GetCheck(kCheck), 1);
    EXPECT_EQ(c.GetCheck(kRadio0), 0);
    EXPECT_EQ(c.GetCheck(kRadio1), 0);
    EXPECT_EQ(c.GetCheck(kRadio2), 1);
    EXPECT_EQ(c.GetCheck(kAfterRadio), 0); // the next group is not touched
    EXPECT_EQ(c.GetText(kCombo), "Eighth");
    EXPECT_TRUE(run.IsOpen());
}

TEST(DataExchangeTest, RadioGroupOutsideItsRangeChecksNothingAndReadsBackNone) {
    for (int stored : {-1, 3, 15}) {
        SCOPED_TRACE(stored);
        AllKindsDialog dlg;
        dlg.m_radio = stored;
        DialogTestRunner run(dlg);
        run.Open();
        for (int id : {kRadio0, kRadio1, kRadio2})
            EXPECT_EQ(run.Controls().GetCheck(id), 0);
        run.Click(IDOK);
        EXPECT_EQ(run.Result(), IDOK);
        // The stored 3 or 15 is not kept: with no button checked, reading gives -1.
        EXPECT_EQ(dlg.m_radio, -1);
    }
}

TEST(DataExchangeTest, ReadsBackWhatTheUserChose) {
    AllKindsDialog dlg;
    DialogTestRunner run(dlg);
    run.Open();
    // Spaces around the number and a leading plus sign are accepted, and this is the lowest value
    // a signed 32-bit integer can hold.
    run.Type(kInt, " -2147483648 ");
    run.Type(kRangeInt, "+10");
    run.Type(kUInt, "0");
    run.Type(kByte, "7");
    run.Type(kText, "fives");
    run.Click(kCheck);
    run.Click(kRadio1);
    run.Choose(kCombo, 2);
    run.Type(kLate, "9");
    run.Click(IDOK);
    EXPECT_EQ(run.Result(), IDOK);
    // Written as a subtraction because 2147483648 does not fit an int, so its negation would not
    // be an int constant.
    EXPECT_EQ(dlg.m_int, -2147483647 - 1);
    EXPECT_EQ(dlg.m_rangeInt, 10);
    EXPECT_EQ(dlg.m_uint, 0u);
    EXPECT_EQ(dlg.m_byte, 7);
    EXPECT_EQ(dlg.m_text, "fives");
    EXPECT_EQ(dlg.m_check, 1);
    EXPECT_EQ(dlg.m_radio, 1);
    EXPECT_EQ(dlg.m_combo, 2);
    EXPECT_EQ(dlg.m_late, 9);
}

struct BadField {
    int id;
    std::string text;
    std::string message;
};

TEST(DataExchangeTest, EachFailedCheckShowsItsMessageFocusesTheFieldAndKeepsTheDialogOpen) {
    // Several texts sit one step outside a limit: 2147483648 is the highest signed value plus one,
    // 4294967296 the highest unsigned value plus one. For the limited fields the text decides
    // which message comes: -1 in kUInt fails as a number, while 401 is read and then fails the
    // range.
    const BadField cases[] = {
        {kInt, "", "Please enter an integer."},
        {kInt, "12a", "Please enter an integer."},
        {kInt, "1 2", "Please enter an integer."},
        {kInt, "2147483648", "Please enter an integer."},
        {kInt, "-", "Please enter an integer."},
        {kRangeInt, "0", "Please enter an integer between 1 and 10."},
        {kRangeInt, "11", "Please enter an integer between 1 and 10."},
        {kUInt, "-1", "Please enter a positive integer."},
        {kUInt, "4294967296", "Please enter a positive integer."},
        {kUInt, "401", "Please enter an integer between 0 and 400."},
        {kByte, "256", "Please enter an integer between 0 and 255."},
        {kByte, "x", "Please enter a positive integer."},
        {kText, "sixsix", "Please enter no more than 5 characters."},
    };
    for (const BadField& bad : cases) {
        SCOPED_TRACE(bad.text);
        // A new hook for each case, so the count of one message below covers this case alone.
        RecordingMessageHook hook;
        SetDialogMessageCaption("Mavon Cantrel");
        AllKindsDialog dlg;
        // 3 is stored and 77 is typed, so the member shows whether the exchange got as far as the
        // last field.
        dlg.m_late = 3;
        DialogTestRunner run(dlg);
        run.Open();
        // Typing goes past the edit's limit here, as a paste or a hand-set text could.
        run.Controls().SetLimitText(kText, 0);
        run.Type(bad.id, bad.text);
        run.Type(kLate, "77");
        run.Click(IDOK);
        EXPECT_TRUE(run.IsOpen());
        ASSERT_EQ(hook.Messages().size(), 1u);
        EXPECT_EQ(hook.Messages()[0].text, bad.message);
        EXPECT_EQ(hook.Messages()[0].caption, "Mavon Cantrel");
        EXPECT_EQ(hook.Messages()[0].type, platform::MB_OK | platform::MB_ICONEXCLAMATION);
        EXPECT_EQ(run.Controls().Focus(), bad.id);
        EXPECT_EQ(dlg.m_late, 3); // the exchange stopped at the failed field
        // The caption is shared beyond this dialog, so it is put back to empty for the next tests.
        SetDialogMessageCaption("");
    }
}

TEST(DataExchangeTest, OkAfterCorrectingTheFieldEndsTheDialog) {
    RecordingMessageHook hook;
    AllKindsDialog dlg;
    DialogTestRunner run(dlg);
    run.Open();
    run.Type(kRangeInt, "0");
    run.Click(IDOK);
    ASSERT_TRUE(run.IsOpen());
    run.Type(kRangeInt, "4");
    run.Click(IDOK);
    EXPECT_EQ(run.Result(), IDOK);
    EXPECT_EQ(dlg.m_rangeInt, 4);
    EXPECT_EQ(hook.Messages().size(), 1u);
}

TEST(DataExchangeTest, CancelReadsNothingBack) {
    RecordingMessageHook hook;
    AllKindsDialog dlg;
    dlg.m_int = 8;
    DialogTestRunner run(dlg);
    run.Open();
    // This text would fail the integer check, so the empty message list shows that cancelling does
    // not run the exchange.
    run.Type(kInt, "not a number");
    run.Close();
    EXPECT_EQ(run.Result(), IDCANCEL);
    EXPECT_EQ(dlg.m_int, 8);
    EXPECT_TRUE(hook.Messages().empty());
}

TEST(DataExchangeTest, AnEditNotifiesOnlyWhenItsTextChanges) {
    AllKindsDialog dlg;
    dlg.m_text = "abc";
    DialogTestRunner run(dlg);
    run.Open(); // filling changed the text from "" to "abc": one notification
    EXPECT_EQ(dlg.m_changes, 1);
    dlg.UpdateData(false); // same text again
    EXPECT_EQ(dlg.m_changes, 1);
    dlg.m_text = "abd";
    dlg.UpdateData(false); // code changes notify like typing
    EXPECT_EQ(dlg.m_changes, 2);
    run.Type(kText, "abd");
    EXPECT_EQ(dlg.m_changes, 2);
    run.Type(kText, "x");
    EXPECT_EQ(dlg.m_changes, 3);
}

TEST(DataExchangeTest, MessageArgumentsAreFilledInOnce) {
    EXPECT_EQ(FormatMessage(kMsgRange, "-5", "%1"), "Please enter an integer between -5 and %1.");
    // The first argument's own %2 must survive: text that has been inserted is not searched for
    // markers again.
    EXPECT_EQ(FormatMessage(kMsgRange, "%2", "9"), "Please enter an integer between %2 and 9.");
    EXPECT_EQ(FormatMessage(kMsgMaxChars, "128"), "Please enter no more than 128 characters.");
}

// A dialog that ends itself from a posted message and from its own initialisation.
class PostedDialog : public Dialog {
public:
    PostedDialog() : Dialog(AllKinds()) {}
    bool m_endInInit = false;
    std::vector<platform::UINT> m_messages;
    // EndDialog(7) is called while the dialog is still opening, and the method returns as usual
    // afterwards.
    bool OnInitDialog() override {
        if (m_endInInit)
            EndDialog(7);
        return true;
    }
    platform::LRESULT OnMessage(platform::UINT message, platform::WPARAM,
                                platform::LPARAM lParam) override {
        m_messages.push_back(message);
        if (lParam == 42)
            EndDialog(42);
        return 0;
    }
};

TEST(DialogTest, PostedMessagesReachTheRunningDialogOnly) {
    PostedDialog dlg;
    EXPECT_EQ(dlg.GetSafeHwnd(), nullptr);
    DialogTestRunner run(dlg);
    run.Open();
    // Kept in a local because the dialog gives up its handle when it ends, and the last post needs
    // the old value.
    const platform::HWND hwnd = dlg.GetSafeHwnd();
    ASSERT_NE(hwnd, nullptr);
    EXPECT_TRUE(platform::PostMessage(hwnd, platform::WM_USER + 3, 0, 1));
    EXPECT_TRUE(platform::PostMessage(hwnd, platform::WM_USER + 4, 0, 42));
    // Posting only queues; both messages are handled here, in order, and the second ends the
    // dialog with 42.
    run.DeliverPosted();
    EXPECT_EQ(dlg.m_messages,
              (std::vector<platform::UINT>{platform::WM_USER + 3, platform::WM_USER + 4}));
    EXPECT_EQ(run.Result(), 42);
    EXPECT_FALSE(platform::PostMessage(hwnd, platform::WM_USER + 5, 0, 0)); // handle gone
}

TEST(DialogTest, EndingDuringInitialisationClosesAtOnce) {
    PostedDialog dlg;
    dlg.m_endInInit = true;
    DialogTestRunner run(dlg);
    EXPECT_FALSE(run.Open());
    EXPECT_EQ(run.Result(), 7);
    EXPECT_FALSE(dlg.IsRunning());
}

TEST(DialogLayoutTest, RadioGroupsAndDialogUnits) {
    const DialogLayout l = AllKinds();
    EXPECT_EQ(l.RadioGroup(kRadio0), (std::vector<int>{kRadio0, kRadio1, kRadio2}));
    EXPECT_EQ(l.RadioGroup(kAfterRadio), (std::vector<int>{kAfterRadio}));
    EXPECT_TRUE(l.RadioGroup(kInt).empty());
    // 8-point dialog font base units 6 x 13: 279 x 218 units.
    EXPECT_EQ(DialogUnitsToPixels(14, 27, 279, 218, {6, 13}), (PixelRect{21, 44, 419, 354}));
    // Horizontal units are multiplied by the base width and divided by 4, vertical ones by the
    // base height and divided by 8, each rounded to nearest. Here -2 x 7 / 4 = -3.5 becomes -4,
    // away from zero, 1 x 7 / 4 = 1.75 becomes 2, and 1 x 16 / 8 is 2.
    EXPECT_EQ(DialogUnitsToPixels(-2, 0, 1, 1, {7, 16}), (PixelRect{-4, 0, 2, 2}));
}

} // namespace
