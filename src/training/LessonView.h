#pragma once

// What the lesson document needs of its views. The note view (CChordVw), the phrase view
// (CPhraseVw) and the timer pane implement it beside their framework view base; the document
// reaches them through LessonViewList. User-interface thread only.

#include "lesson/TupletGrid.h"
#include "platform/Window.h"
#include "training/GameEvent.h"
#include "training/ViewHint.h"

#include <vector>

class CLessonState;

enum class LessonViewKind {
    Note,   // CChordVw: receives hints in note mode (mode 1)
    Phrase, // CPhraseVw: receives hints in phrase mode (mode 2)
    Other,  // the timer pane: never receives hints
};

class LessonView {
public:
    virtual ~LessonView() = default;

    virtual LessonViewKind ViewKind() const = 0;
    // The update hint; `sender` is null for every hint the document sends itself.
    virtual void OnUpdateHint(LessonView* sender, std::int32_t hint, CLessonState* state) = 0;
    // The results of the last phrase (the phrase view), or points and two zeros (the note view).
    virtual ViewResults GetResults() { return {}; }
    // The score resolution in ticks and the tuplet grid, pushed to every note and phrase view
    // whatever the mode.
    virtual void SetResolution(int /*resolutionTicks*/) {}
    virtual void SetTupletGrid(const TupletGrid& /*grid*/) {}
    // Note views: pause a running game; true when one was paused.
    virtual bool PauseGame() { return false; }
    // Note views: the counters of the finished session.
    virtual NoteSessionCounters SessionCounters() const { return {}; }
};

// The views of one document, in the framework's order.
class LessonViewList {
public:
    virtual ~LessonViewList() = default;
    virtual std::vector<LessonView*> Views() const = 0;
};
