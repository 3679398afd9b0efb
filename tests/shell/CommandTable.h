/*
 * Builds the expected command set as a vector of CommandRow, one row per command id, so that tests
 * can walk it and compare the program's tables with it. Each row carries its shortcuts as Key
 * values, its menus as bits and a Handler that says which object a test asks about the id. Menus,
 * accelerators, toolbars and key bindings are compared in both directions, so a command added to
 * or removed from one of them needs the same change here.
 */
#pragma once

// The program's commands as data: each id with the menus, keys, toolbar and MIDI key binding that
// send it, the class that handles it and its string-table text. The tests check the menus,
// accelerators, toolbars, key-binding table and string table against it, and the running
// program's handlers.

#include "framework/Accel.h"
#include "training/CommandIds.h"

#include <Qt>

#include <cstdint>
#include <vector>

namespace shell_test {

// Says where a test looks for the handler. MainFrame, App and Document rows are checked on that
// one object, and Nobody rows must be refused by the whole command route. View rows are probed
// through the frame instead, because which view is active depends on the mode, and Framework rows
// get no handler check.
enum class Handler {
    Framework, // the framework's own command
    App,       // CMavApp
    MainFrame, // CMainFrame (a view may take it first when active)
    Document,  // CMavDoc
    View,      // the note view or the phrase view
    Nobody,    // no handler anywhere: the key does nothing
};

// One bit per menu, so a row can name several: kMenu4 | kMenu5 is 6, which matches a test for 2 or
// for 4 but not for 1. The tests pair kMenu2 with MainMenu(), kMenu4 with PhraseModeMenu() and
// kMenu5 with NoteModeMenu(). A new menu needs the next free bit and a new value for kAllMenus,
// now 1 + 2 + 4.
enum : unsigned { kMenu2 = 1, kMenu4 = 2, kMenu5 = 4, kAllMenus = 7 };

// A Qt key code with a mask of fw::kAccel flags, 0 for the bare key. The pair counts as a whole
// and may occur once in the table: Space alone is Start/Stop, while Space with Shift is Listen.
struct Key {
    int key;
    unsigned modifiers;
};

// The rows are filled by position, so a field inserted or moved here means changing every row
// below.
struct CommandRow {
    std::uint32_t id;
    unsigned menus;
    // May be empty or hold several shortcuts for the same command. Their order has no effect,
    // since the test compares sorted collections.
    std::vector<Key> keys;
    bool toolbar; // the main or the tuplet toolbar
    // Indexes 0 to 8 are each used by one row. An index that no row names is expected to be
    // unbound, and if two rows shared one, the later row would replace the earlier in the test's
    // map.
    int binding;  // MIDI key-binding index, -1 for none
    Handler handler;
    // Compared as one string, so where there is a newline the parts on both sides of it must
    // match. A null only skips this comparison; it does not claim that the string table has
    // nothing for the id.
    const char* text; // null: no string-table text of our own
};

// Returns a new vector on each call, which a range-for keeps alive for the length of its loop. It
// is inline because more than one test source includes this header. Of the recent-file ids only
// ID_FILE_MRU_FILE1 has a row; the string test covers the others up to ID_FILE_MRU_FILE8 by
// itself.
inline std::vector<CommandRow> CommandTable() {
    using H = Handler;
    // Short names that keep the rows on one or two lines. They combine with |, so C | K asks for
    // Ctrl together with the keypad flag, and a 0 in the rows means no modifier.
    constexpr unsigned C = fw::kAccelCtrl, S = fw::kAccelShift, A = fw::kAccelAlt,
                       K = fw::kAccelKeypad;
    // clang-format off
    return {
        {ID_FILE_NEW, 0, {{Qt::Key_N, C}}, false, -1, H::Framework, "Create a new document"},
        {ID_FILE_OPEN, kAllMenus, {{Qt::Key_O, C}}, true, -1, H::App,
         "Open a Lesson File\nOpen"},
        {ID_FILE_CLOSE, kMenu4 | kMenu5, {}, false, -1, H::Framework,
         "Close the active document"},
        // The framework's save leaves the lesson file as it was.
        {ID_FILE_SAVE, 0, {{Qt::Key_S, C}}, false, -1, H::Framework, "Save the active document"},
        {ID_FILE_PRINT, 0, {{Qt::Key_P, C}}, false, -1, H::Framework,
         "Print the active document"},
        {ID_FILE_MRU_FILE1, kAllMenus, {}, false, -1, H::App, "Open this document"},
        {ID_APP_EXIT, kAllMenus, {}, false, -1, H::Framework,
         "Quit the application; prompts to save documents"},
        {ID_FILE_INFO, kAllMenus, {}, false, -1, H::MainFrame, "File Information"},
        {ID_VIEW_TOOLBAR, kAllMenus, {}, false, -1, H::Framework, "Show or hide the toolbar"},
        {ID_VIEW_TUPLETTOOLBAR, kAllMenus, {}, false, -1, H::MainFrame,
         "Show or Hide the Tuplet Toolbar"},
        {ID_VIEW_STATUS_BAR, kAllMenus, {}, false, -1, H::Framework,
         "Show or hide the status bar"},
        {ID_VIEW_SHOWRESULTS, kMenu4, {}, true, -1, H::View,
         "Show/Hide Results (Phrase Mode)\nShow Results"},
        {ID_VIEW_CLEARRESULTS, kMenu4, {{Qt::Key_C, 0}}, false, -1, H::View,
         "Clear Results\nClear your Results"},
        {ID_MODE_NOTE, kMenu4 | kMenu5, {}, true, 3, H::MainFrame,
         "Note mode - note recognition\nNote Mode"},
        {ID_MODE_PHRASE, kMenu4 | kMenu5, {}, true, 4, H::MainFrame,
         "Phrase mode - Read and Play a Passage\nPhrase Mode"},
        {ID_GAME_NEXTSTAGE, kMenu4 | kMenu5, {{Qt::Key_Plus, C | K}}, false, 6, H::MainFrame,
         nullptr},
        {ID_GAME_PREVSTAGE, kMenu4 | kMenu5, {{Qt::Key_Minus, C | K}}, false, 7, H::MainFrame,
         "Go to previous Stage"},
        {ID_GAME_NEWSECTION, kMenu4 | kMenu5, {}, true, 8, H::View,
         "Select new Section\nChoose a new Section or Example Section"},
        {ID_GAME_STARTSTOP, kMenu4 | kMenu5, {{Qt::Key_R, 0}, {Qt::Key_Space, 0}}, true, 0,
         H::View, "Start/Stop\nStart/Stop"},
        {ID_GAME_LISTEN, kMenu4, {{Qt::Key_L, 0}, {Qt::Key_Space, S}}, true, 1, H::View,
         "Listen to the phrase: Start/Stop Playback\nListen"},
        {ID_GAME_REWIND, kMenu4 | kMenu5,
         {{Qt::Key_Home, C}, {Qt::Key_W, 0}, {Qt::Key_W, C}}, true, 2, H::View,
         "Rewind / Restart\nRewind/Restart"},
        {ID_GAME_NEXTBAR, kMenu4, {{Qt::Key_Right, 0}}, true, -1, H::View,
         "Go to next Measure\nNext Measure"},
        {ID_GAME_PREVBAR, kMenu4, {{Qt::Key_Left, 0}}, true, -1, H::View,
         "Go to previous Measure\nPrevious Measure"},
        {ID_GAME_ENDOFSECTION, kMenu4, {{Qt::Key_End, C}}, true, -1, H::View,
         "Go to end of Section\nEnd of Section"},
        {ID_GAME_EXAMPLE, 0, {}, true, 5, H::View,
         "Select an Example for Listening (if available)\nExample"},
        {ID_GAME_PAUSE, 0, {{Qt::Key_P, A}}, false, -1, H::View, "Pause playing\nPause"},
        {ID_GAME_STATISTICS, kAllMenus, {}, false, -1, H::MainFrame, "View Statistics"},
        {ID_PLAY_TARGET, 0, {}, true, -1, H::MainFrame,
         "Enable playback of the Target phrase when Listening in Phrase Mode\nPlay Target"},
        {ID_PLAY_RESULTS, 0, {}, true, -1, H::MainFrame,
         "Enable playback of your Results when Listening in Phrase Mode\nPlay Results"},
        {ID_TUPLET_TRIPLETS, 0, {}, true, -1, H::MainFrame,
         "Enable scanning for Triplets\nTriplets"},
        {ID_TUPLET_QUINTUPLETS, 0, {}, true, -1, H::MainFrame,
         "Enable scanning for Quintuplets\nQuintuplets"},
        {ID_TUPLET_SEPTUPLETS, 0, {}, true, -1, H::MainFrame,
         "Enable scanning for Septuplets\nSeptuplets"},
        {ID_OPTIONS_MIDIDEVICES, kAllMenus, {}, false, -1, H::MainFrame,
         "Select MIDI Devices for use"},
        {ID_OPTIONS_MIDI, kAllMenus, {}, false, -1, H::MainFrame,
         "MIDI Settings for Target, Results, Through-routing, MIDI Key Bindings..."},
        {ID_OPTIONS_METRONOME, kAllMenus, {}, false, -1, H::MainFrame,
         "View / Change Metronome Settings, .wav Metronome, Count-In ..."},
        {ID_OPTIONS_STAGESECTIONS, kAllMenus, {}, false, -1, H::MainFrame,
         "Select Stage and Sections, Section mode ..."},
        {ID_OPTIONS_NOTEMODE, kAllMenus, {}, false, -1, H::App, nullptr},
        {ID_OPTIONS_PHRASEMODE, kAllMenus, {}, false, -1, H::App,
         "Set Pass Level (Speed) for Note Mode"},
        {ID_OPTIONS_SCORE, kAllMenus, {}, false, -1, H::Document, "Settings for Music Notation"},
        {ID_WINDOW_NEW, kMenu4 | kMenu5, {}, false, -1, H::Framework, nullptr},
        {ID_WINDOW_ARRANGE, kMenu4 | kMenu5, {}, false, -1, H::Framework, nullptr},
        {ID_WINDOW_CASCADE, kMenu4 | kMenu5, {}, false, -1, H::Framework, nullptr},
        {ID_WINDOW_TILE_HORZ, kMenu4 | kMenu5, {}, false, -1, H::Framework, nullptr},
        {ID_WINDOW_TILE_VERT, kMenu4 | kMenu5, {}, false, -1, H::Framework, nullptr},
        {ID_NEXT_PANE, 0, {{Qt::Key_F6, 0}}, false, -1, H::Framework,
         "Switch to the next window pane"},
        {ID_PREV_PANE, 0, {{Qt::Key_F6, S}}, false, -1, H::Framework,
         "Switch back to the previous window pane"},
        {ID_HELP_INDEX, kAllMenus, {{Qt::Key_F1, 0}, {Qt::Key_F1, S}}, false, -1, H::Framework,
         "List Help topics"},
        {ID_HELP_USING, kAllMenus, {}, false, -1, H::Framework,
         "Display instructions about how to use help"},
        {ID_CONTEXT_HELP, 0, {}, false, -1, H::MainFrame,
         "Display help for clicked on buttons, menus and windows"},
        {ID_HELP_SHOWTOOLTIPS, kAllMenus, {}, false, -1, H::MainFrame, nullptr},
        {ID_APP_ABOUT, kAllMenus, {}, false, -1, H::App,
         "Display program information, version number and copyright"},
        {ID_GAME_HOME, 0, {{Qt::Key_Home, 0}}, false, -1, H::Nobody, nullptr},
        {ID_GAME_END, 0, {{Qt::Key_End, 0}}, false, -1, H::Nobody, nullptr},
        {ID_EDIT_COPY, 0, {{Qt::Key_Insert, C}}, false, -1, H::Nobody, nullptr},
        {ID_EDIT_CUT, 0, {{Qt::Key_X, C}, {Qt::Key_Delete, S}}, false, -1, H::Nobody, nullptr},
        {ID_EDIT_PASTE, 0, {{Qt::Key_V, C}, {Qt::Key_Insert, S}}, false, -1, H::Nobody, nullptr},
        {ID_EDIT_UNDO, 0, {{Qt::Key_Z, C}, {Qt::Key_Backspace, A}}, false, -1, H::Nobody,
         nullptr},
    };
    // clang-format on
}

} // namespace shell_test
