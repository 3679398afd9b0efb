#pragma once

// The program's resource and command ids: menus, toolbars, bars, status panes, embedded controls
// and commands. Menus, accelerators, toolbar buttons and MIDI key bindings all send these ids,
// routed from the active view to its document, the child frame, the main frame and the
// application.

#include <cstdint>

// Resources (menus, templates, toolbars, bitmaps).
inline constexpr std::uint32_t IDR_MAINFRAME = 2;     // menu without a lesson, accelerators, title
inline constexpr std::uint32_t IDR_PHRASEMODE = 4;    // phrase-mode template and menu
inline constexpr std::uint32_t IDR_NOTEMODE = 5;      // note-mode template and menu
inline constexpr std::uint32_t IDR_MAINTOOLBAR = 297; // main toolbar buttons
inline constexpr std::uint32_t IDR_TUPLETTOOLBAR = 310;
inline constexpr int IDB_MAINTOOLBAR = 301; // 25 images of 16 x 15
inline constexpr int IDB_MAINTOOLBAR_HOT = 302;
inline constexpr int IDB_TUPLETTOOLBAR = 310;    // 3 images of 16 x 15
inline constexpr int IDB_BACKGROUND = 258;       // 163 x 117, true colour
inline constexpr int IDB_BACKGROUND16 = 207;     // the same in 16 colours
inline constexpr int IDB_RESOLUTION_FIRST = 279; // quarter, eighth, sixteenth, 32nd: 279 to 282

// Bars.
inline constexpr std::uint32_t ID_MAIN_TOOLBAR = 59392;   // also the View menu's "Toolbar"
inline constexpr std::uint32_t ID_MAIN_STATUSBAR = 59393; // also the View menu's "Status Bar"
inline constexpr std::uint32_t ID_PHRASE_STATUSBAR = 59394;
inline constexpr std::uint32_t ID_NOTE_STATUSBAR = 59395;
inline constexpr std::uint32_t ID_TUPLET_TOOLBAR = 520;

// Embedded controls of the main toolbar (each in the button slot of its id).
inline constexpr std::uint32_t IDC_STAGE = 500;
inline constexpr std::uint32_t IDC_STAGE_SPIN = 501;
inline constexpr std::uint32_t IDC_RESOLUTION = 502;
inline constexpr std::uint32_t IDC_TEMPOFACTOR = 504;
inline constexpr std::uint32_t IDC_TEMPOFACTOR_SPIN = 505;
inline constexpr std::uint32_t IDC_TEMPO = 506;

// Status-bar indicators.
inline constexpr std::uint32_t ID_SEPARATOR = 0;
inline constexpr std::uint32_t ID_INDICATOR_NOTEMODEHINT = 750;
inline constexpr std::uint32_t ID_INDICATOR_MIDI = 752;
inline constexpr std::uint32_t ID_INDICATOR_CAPS = 59137;
inline constexpr std::uint32_t ID_INDICATOR_NUM = 59138;
inline constexpr std::uint32_t ID_INDICATOR_SCRL = 59139;
inline constexpr std::uint32_t ID_INDICATOR_MEASURE = 700;
inline constexpr std::uint32_t ID_INDICATOR_STAGE = 702;
inline constexpr std::uint32_t ID_INDICATOR_TARGETS = 703;
inline constexpr std::uint32_t ID_INDICATOR_PASSED = 704;
inline constexpr std::uint32_t ID_INDICATOR_MISSED = 705;
inline constexpr std::uint32_t ID_INDICATOR_POINTS = 707;
inline constexpr std::uint32_t ID_INDICATOR_TIME = 708;
inline constexpr std::uint32_t ID_INDICATOR_LATE = 709;
inline constexpr std::uint32_t ID_INDICATOR_SECTION = 730;
inline constexpr std::uint32_t ID_INDICATOR_PHRASESTAGE = 732;
inline constexpr std::uint32_t ID_INDICATOR_PHRASETIME = 738;
inline constexpr std::uint32_t ID_INDICATOR_PHRASEMEASURE = 740;

// Commands: the framework's.
inline constexpr std::uint32_t ID_FILE_NEW = 57600;
inline constexpr std::uint32_t ID_FILE_OPEN = 57601;
inline constexpr std::uint32_t ID_FILE_CLOSE = 57602;
inline constexpr std::uint32_t ID_FILE_SAVE = 57603;
inline constexpr std::uint32_t ID_FILE_PRINT = 57607;
inline constexpr std::uint32_t ID_FILE_MRU_FILE1 = 57616;
inline constexpr std::uint32_t ID_FILE_MRU_FILE8 = 57623;
inline constexpr std::uint32_t ID_EDIT_COPY = 57634;
inline constexpr std::uint32_t ID_EDIT_CUT = 57635;
inline constexpr std::uint32_t ID_EDIT_PASTE = 57637;
inline constexpr std::uint32_t ID_EDIT_UNDO = 57643;
inline constexpr std::uint32_t ID_WINDOW_NEW = 57648;
inline constexpr std::uint32_t ID_WINDOW_ARRANGE = 57649;
inline constexpr std::uint32_t ID_WINDOW_CASCADE = 57650;
inline constexpr std::uint32_t ID_WINDOW_TILE_HORZ = 57651;
inline constexpr std::uint32_t ID_WINDOW_TILE_VERT = 57652;
inline constexpr std::uint32_t ID_APP_ABOUT = 57664;
inline constexpr std::uint32_t ID_APP_EXIT = 57665;
inline constexpr std::uint32_t ID_HELP_INDEX = 57666;
inline constexpr std::uint32_t ID_HELP_USING = 57668;
inline constexpr std::uint32_t ID_CONTEXT_HELP = 57669;
inline constexpr std::uint32_t ID_NEXT_PANE = 57680;
inline constexpr std::uint32_t ID_PREV_PANE = 57681;
inline constexpr std::uint32_t ID_VIEW_TOOLBAR = ID_MAIN_TOOLBAR;
inline constexpr std::uint32_t ID_VIEW_STATUS_BAR = ID_MAIN_STATUSBAR;

// Commands: the program's.
inline constexpr std::uint32_t ID_GAME_PAUSE = 301;
inline constexpr std::uint32_t ID_GAME_STOP = 302;
inline constexpr std::uint32_t ID_GAME_LISTEN = 303;
inline constexpr std::uint32_t ID_GAME_STARTSTOP = 304;
inline constexpr std::uint32_t ID_VIEW_CLEARRESULTS = 306;
inline constexpr std::uint32_t ID_VIEW_SHOWRESULTS = 307;
inline constexpr std::uint32_t ID_GAME_REWIND = 308;
inline constexpr std::uint32_t ID_VIEW_TUPLETTOOLBAR = 312;
inline constexpr std::uint32_t ID_GAME_PREVBAR = 320;
inline constexpr std::uint32_t ID_GAME_NEXTBAR = 321;
inline constexpr std::uint32_t ID_GAME_HOME = 322; // no handler anywhere
inline constexpr std::uint32_t ID_GAME_END = 323;  // no handler anywhere
inline constexpr std::uint32_t ID_GAME_ENDOFSECTION = 331;
inline constexpr std::uint32_t ID_OPTIONS_NOTEMODE = 334;
inline constexpr std::uint32_t ID_GAME_NEWSECTION = 345;
inline constexpr std::uint32_t ID_PLAY_TARGET = 507;
inline constexpr std::uint32_t ID_PLAY_RESULTS = 508;
inline constexpr std::uint32_t ID_PLAY_ACCOMPANIMENT = 509;
inline constexpr std::uint32_t ID_OPTIONS_MIDI = 40001;
inline constexpr std::uint32_t ID_OPTIONS_PHRASEMODE = 40003;
inline constexpr std::uint32_t ID_OPTIONS_METRONOME = 40004;
inline constexpr std::uint32_t ID_MODE_NOTE = 40005;
inline constexpr std::uint32_t ID_MODE_PHRASE = 40007;
inline constexpr std::uint32_t ID_GAME_EXAMPLE = 40008;
inline constexpr std::uint32_t ID_OPTIONS_STAGESECTIONS = 40012;
inline constexpr std::uint32_t ID_OPTIONS_MIDIDEVICES = 40014;
inline constexpr std::uint32_t ID_GAME_STATISTICS = 40015;
inline constexpr std::uint32_t ID_OPTIONS_SCORE = 40016;
inline constexpr std::uint32_t ID_FILE_INFO = 40019;
inline constexpr std::uint32_t ID_GAME_PREVSTAGE = 40023;
inline constexpr std::uint32_t ID_GAME_NEXTSTAGE = 40024;
inline constexpr std::uint32_t ID_HELP_SHOWTOOLTIPS = 40025;
inline constexpr std::uint32_t ID_TUPLET_TRIPLETS = 40048;
inline constexpr std::uint32_t ID_TUPLET_QUINTUPLETS = 40049;
inline constexpr std::uint32_t ID_TUPLET_SEPTUPLETS = 40050;

// Strings without a command.
inline constexpr std::uint32_t IDS_NO_CONTEXT_HELP = 41010;
