#pragma once

// The codes of the document's update notification (CMavDoc::NotifyViews) to the views of the
// current mode. The third argument of every hint is the document's CLessonState.
//
// What each view does with them (after its own action each view refreshes its section pane, the
// note view also repaints; the phrase view ignores hints until its first layout):
//
// code  name                   sent by                            note view      phrase view
//  0    HINT_REFRESH           opening                            -              reload section
//                                                                                settings, go to
//                                                                                first measure,
//                                                                                lay out pages
// 15    HINT_SECTIONCHOICE     ResetSectionChoice (mode switch)   pause game     stop sequencer
// 16    HINT_NOTE_ENTERED      note mode entered, same stage      -              -
// 17    HINT_PHRASE_SETTINGS   UpdateResultFlags(1); state 0/14   -              stop, reload
//                                                                                settings, repaint
// 18    HINT_NOTE_RESTART      note mode at the current stage     report 18,     -
//                                                                 restart stage
// 19    HINT_PHRASE_RESTART    phrase mode (re)entered, new       -              stop, first
//                              section                                           measure, reload,
//                                                                                lay out
// 20    HINT_STAGE_CHANGED     GoToStage                          pause, start   stop, reload,
//                                                                 stage anew     first measure,
//                                                                                lay out
// 28    HINT_NOTATION_CHANGED  ToggleTuplet, SetScoreResolution   -              reload, lay out
// 30    HINT_SECTION_CHANGED   UpdateSection                      -              stop sequencer
// 31    HINT_NOTE_RESET        back to note mode, stage not       reset stage    -
//                              passed                             in place
//
// The phrase view also sends itself codes 1, 2, 4 to 9 and 25 to 27; those are its own and
// never come from the document.

#include <cstdint>

enum ViewHint : std::int32_t {
    HINT_REFRESH = 0,
    HINT_SECTIONCHOICE = 15,
    HINT_NOTE_ENTERED = 16,
    HINT_PHRASE_SETTINGS = 17,
    HINT_NOTE_RESTART = 18,
    HINT_PHRASE_RESTART = 19,
    HINT_STAGE_CHANGED = 20,
    HINT_NOTATION_CHANGED = 28,
    HINT_SECTION_CHANGED = 30,
    HINT_NOTE_RESET = 31,
};
