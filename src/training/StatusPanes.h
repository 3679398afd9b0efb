#pragma once

// The owner-drawn panes of the program's status bars: a small symbol beside a word or a number.
// Which symbol and text a pane shows follows from the bar's id and the pane's index; the value is
// the pane's item value, set by whoever owns the pane:
//   main bar (59393)   pane 1: "Try Note Mode" with the blue symbol when the value is non-zero;
//                      pane 2: "MIDI " and the lamp of the MIDI state (0 to 4).
//   note bar (59395)   pane 2: the active lesson's section text, with the example marker when the
//                      value is 1; panes 4 to 7: targets, passed, late, missed with their symbols.
//   phrase bar (59394) pane 2: as the note bar's.
// Qt-free: draws with a gdi device context in the bar's font and text colour. UI thread.

#include "gdi/DeviceContext.h"
#include "gdi/Types.h"

#include <cstdint>

// Draws pane `pane` of bar `barId` into `rect`. `sectionText` is the active lesson's section text
// (Windows-1252), or null when there is none: then the symbol is drawn without a text. Bars and
// panes not listed draw nothing. Answers whether anything was drawn.
bool DrawStatusPane(gdi::DeviceContext& dc, std::uint32_t barId, int pane, const gdi::Rect& rect,
                    std::uint32_t value, const char* sectionText);

// The lamp bitmap shown for a MIDI state.
int MidiLampBitmap(std::int32_t state);
