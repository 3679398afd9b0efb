/*
 * Checks message boxes by recording them in a hook that is active while its object lives, and
 * checks the default answer when no hook is there.
 */
#include "platform/MessageBox.h"
#include "support/RecordingMessageHook.h"

#include <gtest/gtest.h>

using namespace platform;
using testing_support::RecordingMessageHook;

TEST(MessageBox, HookSeesTextCaptionAndTypeAsData) {
    RecordingMessageHook hook;
    hook.SetResult(IDNO);
    // The percent sequences must arrive unchanged, which shows that the text is not used as a
    // format string.
    EXPECT_EQ(MessageBox("100%s %n", "File: Error", MB_YESNO | MB_ICONERROR), IDNO);
    MessageBeep(MB_ICONEXCLAMATION);
    ASSERT_EQ(hook.Messages().size(), 1u);
    EXPECT_EQ(hook.Messages()[0].text, "100%s %n");
    EXPECT_EQ(hook.Messages()[0].caption, "File: Error");
    EXPECT_EQ(hook.Beeps(), std::vector<unsigned>{MB_ICONEXCLAMATION});
}

TEST(MessageBox, HooksNestAndRestore) {
    RecordingMessageHook outer;
    {
        // The inner hook receives the messages until this block ends, so the outer one records
        // just the later message.
        RecordingMessageHook inner;
        MessageBox("inner", nullptr, MB_OK);
        EXPECT_EQ(inner.Messages().size(), 1u);
        EXPECT_EQ(inner.Messages()[0].caption, "");
    }
    MessageBox("outer", "c", MB_OK);
    ASSERT_EQ(outer.Messages().size(), 1u);
    EXPECT_EQ(outer.Messages()[0].text, "outer");
}

TEST(MessageBox, WithoutHookReturnsDefaultButton) {
    EXPECT_EQ(MessageBox("t", "c", MB_YESNO), IDYES);
    // The flag moves the default to the second button, which is No in a Yes/No box.
    EXPECT_EQ(MessageBox("t", "c", MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(MessageBox("t", "c", MB_OK), IDOK);
}
