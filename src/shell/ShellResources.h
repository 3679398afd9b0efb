#pragma once

// The program's resources as tables: the string table (prompts and tooltips of the commands, the
// status panes' sizing texts, messages), the three menus and the accelerator table of the main
// frame, and the buttons of the two toolbars. UI thread.

#include "framework/Accel.h"
#include "framework/Menu.h"

#include <cstdint>
#include <vector>

// Fills the framework's string table with the program's entries.
void LoadProgramStrings();

// Menu 2 (no lesson open), 4 (phrase mode) and 5 (note mode).
fw::MenuTable MainMenu();
fw::MenuTable PhraseModeMenu();
fw::MenuTable NoteModeMenu();

// Accelerator table 2.
fw::AccelTable MainAccelerators();

// Toolbar buttons in order; 0 is a separator. A control's id stands in its slot.
std::vector<std::uint32_t> MainToolbarButtons();
std::vector<std::uint32_t> TupletToolbarButtons();

// The document strings of the two templates.
extern const char kNoteModeDocString[];
extern const char kPhraseModeDocString[];

// The main window's title.
inline constexpr char kProgramTitle[] = "Mavon Cantrel";
