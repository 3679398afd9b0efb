#pragma once

// The game events a view (or the document itself) reports to CMavDoc::OnGameEvent, and the
// results a view hands over with a phrase verdict.

#include <cstdint>

// Second argument of CMavDoc::OnGameEvent; the first is the sending view or null.
enum GameEvent : std::int32_t {
    GAME_NOTEVIEW_ACTIVE = 12,       // the note view became active (after setting the mode to 1)
    GAME_PHRASEMODE = 13,            // Phrase Mode in the phrase view (mode set to 2); or the
                                     // document, when a recording follows an example in state 2
    GAME_PHRASEVIEW_ACTIVE = 14,     // the phrase view became active (after setting the mode to 2)
    GAME_PHRASE_START = 17,          // before a recording starts; no state reacts to it
    GAME_NOTE_RESTAGE = 18,          // the note view restarts on HINT_NOTE_RESTART; no state reacts
    GAME_NOTE_PASSED = 21,           // a note game was passed
    GAME_SHIELDS_DEPLETED = 22,      // shields at 0 in a game that is not of fixed length
    GAME_PHRASE_ACCURATE = 23,       // the phrase scored at or above PassPercentage
    GAME_PHRASE_INACCURATE = 24,     // the phrase scored below PassPercentage
    GAME_NOTE_SESSION_COMPLETE = 29, // a fixed-length note game reached its number of targets
    GAME_NEW_SECTION = 30,           // "Select new Section", or a new recording after a verdict
};

// What the sending view's GetResults gives at a phrase verdict. The phrase view fills all three;
// the note view gives its points and two zeros.
struct ViewResults {
    std::int32_t correct = 0; // correct notes
    std::int32_t total = 0;   // target notes
    std::int32_t percent = 0; // percent correct
};
static_assert(sizeof(ViewResults) == 12);

// The note view's counters, shown in the "Session Completed" message.
struct NoteSessionCounters {
    std::int32_t targets = 0;
    std::int32_t passed = 0;
    std::int32_t late = 0;
    std::int32_t missed = 0;
};
