#pragma once

// The saved docking state of a frame's bars in a profile file: section "<name>-Summary" with the
// number of bars and the toolkit's own layout record (hex text), and one section
// "<name>-Bar<n>" per bar (n from 0) with its id, whether it is shown, the side it is docked on,
// its place in that side's order and, floating, its position. The per-bar keys are read even
// without the layout record (a hand-edited or older file), so showing and hiding always comes
// back. `name` is the profile name the caller chooses (the program uses the settings file's
// full path). Qt-free; UI thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fw {

enum class BarDock : int { Top = 0, Bottom = 1, Left = 2, Right = 3, Floating = 4 };

struct BarState {
    int barId = 0;
    bool visible = true;
    BarDock dock = BarDock::Top;
    int index = 0;    // order among the bars on its side
    int x = 0, y = 0; // floating position, screen pixels
    bool operator==(const BarState&) const = default;
};

struct SavedBarLayout {
    std::vector<BarState> bars;
    std::vector<std::uint8_t> toolkitState; // empty when absent or unreadable
};

// Replaces the sections of `name` (older "-Bar<n>" sections beyond the new count are deleted).
// False when a write fails.
bool WriteBarLayout(const std::string& profilePath, const std::string& name,
                    const SavedBarLayout& layout);
// None when the summary is missing. A bar section without a "BarID" is skipped; a dock value out
// of range reads as Top.
std::optional<SavedBarLayout> ReadBarLayout(const std::string& profilePath,
                                            const std::string& name);

// Hex text of bytes and back (none for odd length or a non-hex character).
std::string ToHex(const std::vector<std::uint8_t>& bytes);
std::optional<std::vector<std::uint8_t>> FromHex(const std::string& text);

} // namespace fw
