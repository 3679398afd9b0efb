/*
 * Supplies the program's fixed texts, menus, shortcut keys and toolbar rows as tables built in
 * code. LoadProgramStrings hands the texts to the framework, while the other functions return a
 * new table on each call and keep no state. What joins the tables is the command id: the same id
 * can have a description, a menu item, a key and a button. A change to a command therefore often
 * means editing several tables here.
 */
#include "shell/ShellResources.h"

#include "framework/StatusBar.h"
#include "framework/StringTable.h"
#include "training/CommandIds.h"

#include <Qt>

// The fields are separated by line breaks and told apart by position, so an empty one must keep
// its line break. Both strings have seven fields, with ".mav" as the fifth; dropping one of the
// blank fields here would shift the extension and all that follows it.
const char kNoteModeDocString[] =
    "Note Recognition\nMavon\n\n\n.mav\nMavonFileType\nMavon Lesson File";
const char kPhraseModeDocString[] =
    "Phrase\nMavon\nMavon Document\nMavon Lesson (*.mav)\n.mav\nMavonFileType\nMavon Lesson file";

// In many command entries a line break separates a long description from a short one, as in "Open
// a Lesson File" and "Open"; entries without a break have the long form only. The break in the
// IDS_NO_CONTEXT_HELP text is just part of the message. The %1 in 41006 and 41007 marks the place
// of the stage number, with separate entries for plural and singular.
void LoadProgramStrings() {
    // The recent-file entries cover eight ids, written as the first id plus 0 to 6 and then
    // ID_FILE_MRU_FILE8, all with the same text.
    fw::SetStrings({
        {IDR_MAINFRAME, kProgramTitle},
        {ID_FILE_NEW, "Create a new document"},
        {ID_FILE_OPEN, "Open a Lesson File\nOpen"},
        {ID_FILE_CLOSE, "Close the active document"},
        {ID_FILE_SAVE, "Save the active document"},
        {ID_FILE_PRINT, "Print the active document"},
        {ID_FILE_MRU_FILE1, "Open this document"},
        {ID_FILE_MRU_FILE1 + 1, "Open this document"},
        {ID_FILE_MRU_FILE1 + 2, "Open this document"},
        {ID_FILE_MRU_FILE1 + 3, "Open this document"},
        {ID_FILE_MRU_FILE1 + 4, "Open this document"},
        {ID_FILE_MRU_FILE1 + 5, "Open this document"},
        {ID_FILE_MRU_FILE1 + 6, "Open this document"},
        {ID_FILE_MRU_FILE8, "Open this document"},
        {ID_APP_EXIT, "Quit the application; prompts to save documents"},
        {ID_FILE_INFO, "File Information"},
        {ID_VIEW_TOOLBAR, "Show or hide the toolbar"},
        {ID_VIEW_TUPLETTOOLBAR, "Show or Hide the Tuplet Toolbar"},
        {ID_VIEW_STATUS_BAR, "Show or hide the status bar"},
        {ID_VIEW_SHOWRESULTS, "Show/Hide Results (Phrase Mode)\nShow Results"},
        {ID_VIEW_CLEARRESULTS, "Clear Results\nClear your Results"},
        {ID_MODE_NOTE, "Note mode - note recognition\nNote Mode"},
        {ID_MODE_PHRASE, "Phrase mode - Read and Play a Passage\nPhrase Mode"},
        {ID_GAME_PREVSTAGE, "Go to previous Stage"},
        {ID_GAME_NEWSECTION, "Select new Section\nChoose a new Section or Example Section"},
        {ID_GAME_STARTSTOP, "Start/Stop\nStart/Stop"},
        {ID_GAME_LISTEN, "Listen to the phrase: Start/Stop Playback\nListen"},
        {ID_GAME_REWIND, "Rewind / Restart\nRewind/Restart"},
        {ID_GAME_NEXTBAR, "Go to next Measure\nNext Measure"},
        {ID_GAME_PREVBAR, "Go to previous Measure\nPrevious Measure"},
        {ID_GAME_ENDOFSECTION, "Go to end of Section\nEnd of Section"},
        {ID_GAME_EXAMPLE, "Select an Example for Listening (if available)\nExample"},
        {ID_GAME_PAUSE, "Pause playing\nPause"},
        {ID_GAME_STATISTICS, "View Statistics"},
        {ID_PLAY_TARGET,
         "Enable playback of the Target phrase when Listening in Phrase Mode\nPlay Target"},
        {ID_PLAY_RESULTS,
         "Enable playback of your Results when Listening in Phrase Mode\nPlay Results"},
        {ID_PLAY_ACCOMPANIMENT, "Enable Accompaniment\nPlay Accompaniment"},
        {ID_TUPLET_TRIPLETS, "Enable scanning for Triplets\nTriplets"},
        {ID_TUPLET_QUINTUPLETS, "Enable scanning for Quintuplets\nQuintuplets"},
        {ID_TUPLET_SEPTUPLETS, "Enable scanning for Septuplets\nSeptuplets"},
        {ID_OPTIONS_MIDIDEVICES, "Select MIDI Devices for use"},
        {ID_OPTIONS_MIDI,
         "MIDI Settings for Target, Results, Through-routing, MIDI Key Bindings..."},
        {ID_OPTIONS_METRONOME, "View / Change Metronome Settings, .wav Metronome, Count-In ..."},
        {ID_OPTIONS_STAGESECTIONS, "Select Stage and Sections, Section mode ..."},
        {ID_OPTIONS_PHRASEMODE, "Set Pass Level (Speed) for Note Mode"},
        {ID_OPTIONS_SCORE, "Settings for Music Notation"},
        {ID_WINDOW_NEW, "Open another window for the active document"},
        {ID_WINDOW_ARRANGE, "Arrange icons at the bottom of the window"},
        {ID_WINDOW_CASCADE, "Arrange windows so they overlap"},
        {ID_WINDOW_TILE_HORZ, "Arrange windows as non-overlapping tiles"},
        {ID_WINDOW_TILE_VERT, "Arrange windows as non-overlapping tiles"},
        {ID_NEXT_PANE, "Switch to the next window pane"},
        {ID_PREV_PANE, "Switch back to the previous window pane"},
        {ID_HELP_INDEX, "List Help topics"},
        {ID_HELP_USING, "Display instructions about how to use help"},
        {ID_CONTEXT_HELP, "Display help for clicked on buttons, menus and windows"},
        {ID_APP_ABOUT, "Display program information, version number and copyright"},
        {41006, "There are %1 Stages"},
        {41007, "There is %1 Stage"},
        {IDS_NO_CONTEXT_HELP, "Context-sensitive Help is not implemented \n in this version."},
        // Status panes: the texts size the panes.
        {ID_INDICATOR_MEASURE, "Meas:  ___/___ "},
        {ID_INDICATOR_PHRASEMEASURE, "Meas:  ___/___ "},
        {ID_INDICATOR_STAGE, "Stage:  __/__ "},
        {ID_INDICATOR_PHRASESTAGE, "Stage:  __/__ "},
        {ID_INDICATOR_TARGETS, "T_0000"},
        {ID_INDICATOR_PASSED, "P_0000"},
        {ID_INDICATOR_MISSED, "M_0000"},
        {ID_INDICATOR_POINTS, "Points:  _____ "},
        {ID_INDICATOR_TIME, "Time:  __.__ "},
        {ID_INDICATOR_LATE, "L_0000"},
        {ID_INDICATOR_SECTION, "Section:    "},
        {ID_INDICATOR_PHRASETIME, "HHH:MM:SS"},
        {ID_INDICATOR_NOTEMODEHINT, "M Try Note Mode for this Stage"},
        {ID_INDICATOR_MIDI, "MIDI  _  "},
        {ID_INDICATOR_CAPS, "CAP"},
        {ID_INDICATOR_NUM, "NUM"},
        {ID_INDICATOR_SCRL, "SCRL"},
        {fw::AFX_IDS_IDLEMESSAGE, "For Help, press F1"},
    });
}

namespace {

// An item with neither text nor command serves as the dividing line; the menu builders below copy
// it wherever one is needed.
const fw::MenuItem kSeparator{};

// The two mode menus pass true; MainMenu passes false and so has no Close item. The rest is the
// same for all three, and the push_back order is the order on screen.
fw::MenuItem FileMenu(bool withClose) {
    // The part after the tab only displays the shortcut. The key itself works through the Ctrl+O
    // row in MainAccelerators, so the two must be changed together. An ampersand marks the letter
    // that picks the item from the keyboard.
    fw::MenuItem file{"&File", {{"&Open...\tCtrl+O", ID_FILE_OPEN}, {"&Info...", ID_FILE_INFO}}};
    if (withClose)
        file.items.push_back({"&Close", ID_FILE_CLOSE});
    file.items.push_back(kSeparator);
    // Only the first recent-file id has an item here, although LoadProgramStrings describes eight.
    // The dividing lines on both sides keep it a group of its own.
    file.items.push_back({"Recent File", ID_FILE_MRU_FILE1});
    file.items.push_back(kSeparator);
    file.items.push_back({"E&xit", ID_APP_EXIT});
    return file;
}

fw::MenuItem ViewMenu(bool withResults) {
    fw::MenuItem view{"&View",
                      {{"&Toolbar", ID_VIEW_TOOLBAR},
                       {"Tuplet Toolbar", ID_VIEW_TUPLETTOOLBAR},
                       {"&Status Bar", ID_VIEW_STATUS_BAR}}};
    // Only PhraseModeMenu asks for these two commands. The dividing line is added inside the
    // condition so that the shorter menu does not end in one.
    if (withResults) {
        view.items.push_back(kSeparator);
        view.items.push_back({"Show &Results", ID_VIEW_SHOWRESULTS});
        view.items.push_back({"&Clear Results", ID_VIEW_CLEARRESULTS});
    }
    return view;
}

fw::MenuItem ToolsMenu() {
    // The braces nest one level deeper than in the other menus: Tools has a single child, Options,
    // and the seven commands with their dividing line are the children of that child. A command
    // added one brace further out would appear beside Options instead of in it.
    return {"&Tools",
            {{"&Options",
              {{"Select MIDI &Devices ...", ID_OPTIONS_MIDIDEVICES},
               {"&MIDI ...", ID_OPTIONS_MIDI},
               {"Me&tronome ...", ID_OPTIONS_METRONOME},
               kSeparator,
               {"&Stage and Sections ...", ID_OPTIONS_STAGESECTIONS},
               {"&Note Mode ...", ID_OPTIONS_NOTEMODE},
               {"&Phrase Mode ...", ID_OPTIONS_PHRASEMODE},
               {"S&core ...", ID_OPTIONS_SCORE}}}}};
}

// Used by the two mode menus and left out of MainMenu, like the Close item.
fw::MenuItem WindowMenu() {
    return {"&Window",
            {{"&New Window", ID_WINDOW_NEW},
             {"&Cascade", ID_WINDOW_CASCADE},
             {"Tile &Horizontal", ID_WINDOW_TILE_HORZ},
             {"Tile &Vertical", ID_WINDOW_TILE_VERT},
             {"&Arrange Icons", ID_WINDOW_ARRANGE}}};
}

fw::MenuItem HelpMenu() {
    return {"&Help",
            {{"&Contents", ID_HELP_INDEX},
             {"&Using Help", ID_HELP_USING},
             {"Show &ToolTips", ID_HELP_SHOWTOOLTIPS},
             kSeparator,
             {"&About Mavon Cantrel ...", ID_APP_ABOUT}}};
}

} // namespace

// The shortest of the three menu bars: it has no Mode or Window menu, and its Game menu offers
// only the statistics.
fw::MenuTable MainMenu() {
    return {FileMenu(false),
            ViewMenu(false),
            {"&Game", {{"S&tatistics", ID_GAME_STATISTICS}}},
            ToolsMenu(),
            HelpMenu()};
}

// The fullest menu bar: it alone has the results commands in View and the listening, bar and
// end-of-section commands in Game. The arrows in the two bar items are plain text; the Left and
// Right keys are bound in MainAccelerators.
fw::MenuTable PhraseModeMenu() {
    return {FileMenu(true),
            ViewMenu(true),
            {"&Mode", {{"&Note", ID_MODE_NOTE}, {"&Phrase", ID_MODE_PHRASE}}},
            {"&Game",
             {{"&Next Stage", ID_GAME_NEXTSTAGE},
              {"&Previous Stage", ID_GAME_PREVSTAGE},
              {"New &Section", ID_GAME_NEWSECTION},
              {"&Start/Stop", ID_GAME_STARTSTOP},
              {"&Listen", ID_GAME_LISTEN},
              kSeparator,
              {"Re&wind (Go to Beginning of Section)", ID_GAME_REWIND},
              {"Ne&xt Bar       ->", ID_GAME_NEXTBAR},
              {"Pre&vious Bar <-", ID_GAME_PREVBAR},
              {"&End of Section", ID_GAME_ENDOFSECTION},
              kSeparator,
              {"S&tatistics", ID_GAME_STATISTICS}}},
            ToolsMenu(),
            WindowMenu(),
            HelpMenu()};
}

// Restart sends ID_GAME_REWIND, the command that the phrase menu calls Rewind, so a change to its
// handling affects both menus. The Mode items also send the same ids as in PhraseModeMenu, under
// slightly different texts.
fw::MenuTable NoteModeMenu() {
    return {FileMenu(true),
            ViewMenu(false),
            {"Mode", {{"&Note Mode", ID_MODE_NOTE}, {"&Phrase Mode", ID_MODE_PHRASE}}},
            {"&Game",
             {{"&Next Stage", ID_GAME_NEXTSTAGE},
              {"&Previous Stage", ID_GAME_PREVSTAGE},
              {"New &Section", ID_GAME_NEWSECTION},
              {"&Restart", ID_GAME_REWIND},
              {"&Start/Stop", ID_GAME_STARTSTOP},
              kSeparator,
              {"S&tatistics", ID_GAME_STATISTICS}}},
            ToolsMenu(),
            WindowMenu(),
            HelpMenu()};
}

// A row gives a key, its modifier flags and the command to send. Several rows may lead to one
// command, as W, Ctrl+W and Ctrl+Home do for rewind, but each pair of key and modifiers occurs
// once; a repeated pair would give one key press two commands. Modifiers can change the meaning of
// a key: Space starts or stops, while Shift+Space listens.
fw::AccelTable MainAccelerators() {
    constexpr unsigned kShift = fw::kAccelShift;
    constexpr unsigned kCtrl = fw::kAccelCtrl;
    constexpr unsigned kAlt = fw::kAccelAlt;
    // Qt reports Key_Plus and Key_Minus both for the main keys and for the numeric keypad, so the
    // stage shortcuts need this flag to name the keypad ones. It is combined with Ctrl by a
    // bitwise or.
    constexpr unsigned kKeypad = fw::kAccelKeypad;
    return {
        {Qt::Key_C, 0, ID_VIEW_CLEARRESULTS},
        {Qt::Key_L, 0, ID_GAME_LISTEN},
        {Qt::Key_R, 0, ID_GAME_STARTSTOP},
        {Qt::Key_W, 0, ID_GAME_REWIND},
        {Qt::Key_W, kCtrl, ID_GAME_REWIND},
        {Qt::Key_Space, 0, ID_GAME_STARTSTOP},
        {Qt::Key_Space, kShift, ID_GAME_LISTEN},
        {Qt::Key_P, kAlt, ID_GAME_PAUSE},
        {Qt::Key_N, kCtrl, ID_FILE_NEW},
        {Qt::Key_O, kCtrl, ID_FILE_OPEN},
        {Qt::Key_P, kCtrl, ID_FILE_PRINT},
        {Qt::Key_S, kCtrl, ID_FILE_SAVE},
        {Qt::Key_V, kCtrl, ID_EDIT_PASTE},
        {Qt::Key_Insert, kShift, ID_EDIT_PASTE},
        {Qt::Key_X, kCtrl, ID_EDIT_CUT},
        {Qt::Key_Delete, kShift, ID_EDIT_CUT},
        {Qt::Key_Insert, kCtrl, ID_EDIT_COPY},
        {Qt::Key_Z, kCtrl, ID_EDIT_UNDO},
        {Qt::Key_Backspace, kAlt, ID_EDIT_UNDO},
        {Qt::Key_Home, 0, ID_GAME_HOME},
        {Qt::Key_Home, kCtrl, ID_GAME_REWIND},
        {Qt::Key_End, 0, ID_GAME_END},
        {Qt::Key_End, kCtrl, ID_GAME_ENDOFSECTION},
        {Qt::Key_Left, 0, ID_GAME_PREVBAR},
        {Qt::Key_Right, 0, ID_GAME_NEXTBAR},
        {Qt::Key_Plus, kCtrl | kKeypad, ID_GAME_NEXTSTAGE},
        {Qt::Key_Minus, kCtrl | kKeypad, ID_GAME_PREVSTAGE},
        {Qt::Key_F1, 0, ID_HELP_INDEX},
        {Qt::Key_F1, kShift, ID_HELP_INDEX},
        {Qt::Key_F6, 0, ID_NEXT_PANE},
        {Qt::Key_F6, kShift, ID_PREV_PANE},
    };
}

// The ids stand in display order, and the zeros divide them into groups. The IDC_ entries are
// controls rather than command buttons, and a zero separates each from its neighbours, even the
// stage and tempo factor fields from their spin controls.
std::vector<std::uint32_t> MainToolbarButtons() {
    return {ID_FILE_OPEN,
            0,
            ID_MODE_NOTE,
            ID_MODE_PHRASE,
            0,
            IDC_STAGE,
            0,
            IDC_STAGE_SPIN,
            0,
            ID_GAME_EXAMPLE,
            ID_GAME_NEWSECTION,
            0,
            ID_GAME_REWIND,
            ID_GAME_PREVBAR,
            ID_GAME_NEXTBAR,
            ID_GAME_ENDOFSECTION,
            0,
            ID_GAME_STARTSTOP,
            ID_VIEW_SHOWRESULTS,
            ID_GAME_LISTEN,
            ID_PLAY_TARGET,
            ID_PLAY_RESULTS,
            0,
            IDC_RESOLUTION,
            0,
            IDC_TEMPOFACTOR,
            0,
            IDC_TEMPOFACTOR_SPIN,
            0,
            IDC_TEMPO};
}

// These three commands have descriptions in LoadProgramStrings but no menu item or key in the
// tables above. The View menu only offers the command that shows or hides the toolbar.
std::vector<std::uint32_t> TupletToolbarButtons() {
    return {ID_TUPLET_TRIPLETS, ID_TUPLET_QUINTUPLETS, ID_TUPLET_SEPTUPLETS};
}
