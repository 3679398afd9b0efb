/*
 * Checks that a dialog procedure, run by a ScriptedDialogHost instead of a real dialog, gets its
 * init message, then the scripted list changes, then the closing command. Each host lives on the
 * test's stack and is the one GetDialogHost returns during its lifetime, which is how the
 * procedures reach it. Results come back through the vector whose address is the init parameter
 * and through DialogBoxParam's return value.
 */
#include "support/ScriptedDialogHost.h"

#include <gtest/gtest.h>

#include <vector>

using namespace platform;
using testing_support::DialogScript;
using testing_support::ListItem;
using testing_support::ScriptedDialogHost;

namespace {

constexpr int kList = 101;

// A small chooser: three items, the second preselected; OK reports the chosen indices.
std::vector<int>* g_chosen = nullptr;

// The vector's address arrives only with WM_INITDIALOG, so g_chosen keeps it for the later
// WM_COMMAND; the caller's vector has to outlive the run.
LRESULT ChooserProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    DialogHost* host = GetDialogHost();
    if (message == WM_INITDIALOG) {
        g_chosen = reinterpret_cast<std::vector<int>*>(lParam);
        host->ListResetContent(dialog, kList);
        for (const char* name : {"A", "B", "C"})
            host->ListAddString(dialog, kList, name);
        host->ListSetSel(dialog, kList, 1, true);
        return 1;
    }
    // Compares the whole of wParam, so the notification code in its high word must be 0 for OK to
    // be recognised.
    if (message == WM_COMMAND && wParam == IDOK) {
        for (int i = 0; i < host->ListCount(dialog, kList); ++i)
            if (host->ListGetSel(dialog, kList, i))
                g_chosen->push_back(i);
        // The second argument becomes DialogBoxParam's result: 1 for OK, 0 for Cancel.
        host->EndDialog(dialog, 1);
        return 1;
    }
    if (message == WM_COMMAND && wParam == IDCANCEL) {
        host->EndDialog(dialog, 0);
        return 0;
    }
    return 0;
}

// There is no Cancel button, yet a script can still close this dialog with IDCANCEL.
DialogTemplate Chooser() {
    return {"Choose",
            100,
            100,
            {{DialogControl::Kind::MultiSelectList, kList, "", 0, 0, 50, 50},
             {DialogControl::Kind::DefaultButton, IDOK, "OK", 0, 60, 20, 10}}};
}

TEST(ScriptedDialogHostTest, RunsTheProcedureThroughTheScript) {
    ScriptedDialogHost host;
    EXPECT_EQ(GetDialogHost(), &host);
    std::vector<int> chosen;
    // B starts selected; the script clears it, then selects C and A. The procedure scans upwards
    // from index 0, so it reports {0, 2} and not the order of the clicks.
    host.SetScript({{{kList, 1, false}, {kList, 2, true}, {kList, 0, true}}, IDOK});
    EXPECT_EQ(
        host.DialogBoxParam(Chooser(), nullptr, &ChooserProc, reinterpret_cast<LPARAM>(&chosen)),
        1);
    EXPECT_TRUE(host.Ended());
    EXPECT_EQ(host.InitResult(), 1);
    EXPECT_EQ(host.ListTexts(kList), (std::vector<std::string>{"A", "B", "C"}));
    // Taken before the script's changes, so B is still selected here.
    EXPECT_EQ(host.ListAfterInit(kList),
              (std::vector<ListItem>{{"A", false}, {"B", true}, {"C", false}}));
    EXPECT_EQ(chosen, (std::vector<int>{0, 2}));

    chosen.clear();
    // The selection changes before Cancel, so an empty vector proves that only OK reports it.
    host.SetScript({{{kList, -1, true}}, IDCANCEL});
    EXPECT_EQ(
        host.DialogBoxParam(Chooser(), nullptr, &ChooserProc, reinterpret_cast<LPARAM>(&chosen)),
        0);
    EXPECT_TRUE(chosen.empty());
    EXPECT_EQ(host.Runs(), 2);
}

TEST(ScriptedDialogHostTest, RefusesWhatARealDialogWouldRefuse) {
    ScriptedDialogHost host;
    DialogScript cannotShow;
    cannotShow.cannotShow = true;
    host.SetScript(cannotShow);
    EXPECT_EQ(host.DialogBoxParam(Chooser(), nullptr, &ChooserProc, 0), -1);

    // Outside a running dialog, or on a control that is no list, list calls fail.
    EXPECT_EQ(host.ListAddString(nullptr, kList, "A"), -1);
    EXPECT_FALSE(host.EndDialog(nullptr, 1));
    host.SetScript({});
    auto proc = [](HWND dialog, UINT message, WPARAM, LPARAM) -> LRESULT {
        if (message == WM_INITDIALOG) {
            // IDOK is in the template, but as a button.
            EXPECT_EQ(GetDialogHost()->ListAddString(dialog, IDOK, "A"), -1);
            EXPECT_FALSE(GetDialogHost()->ListSetSel(dialog, kList, 0, true)); // empty list
        }
        return 0;
    };
    EXPECT_EQ(host.DialogBoxParam(Chooser(), nullptr, proc, 0), 0);
    // A return value of 0 alone would look like Cancel; Ended tells the two apart.
    EXPECT_FALSE(host.Ended()); // the procedure never ended it
}

TEST(ScriptedDialogHostTest, RestoresThePreviousHost) {
    DialogHost* before = GetDialogHost();
    {
        ScriptedDialogHost outer;
        {
            ScriptedDialogHost inner;
            // Hosts nest like a stack: destroying the inner one brings back the outer, and
            // destroying that brings back whatever was there before.
            EXPECT_EQ(GetDialogHost(), &inner);
        }
        EXPECT_EQ(GetDialogHost(), &outer);
    }
    EXPECT_EQ(GetDialogHost(), before);
}

} // namespace
