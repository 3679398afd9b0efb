#pragma once

// The reader of blank-separated numbers in settings values ("12 34", "1 80 8 95"). Built into
// both the program and MavonSeq.so.

#include <cstdint>

// Reads the next number of the text at *cursor and advances *cursor.
// - A null cursor, or a cursor at no text (*cursor null), gives 0.
// - Leading blanks (" " only) are skipped. Then each character is read in turn: "-" toggles the
//   sign (two cancel, one between digits still negates the whole number), a digit accumulates,
//   any other character ends the number and is consumed, so *cursor stands behind it.
// - The terminating NUL also ends the number but is not passed, so every further call on the
//   same text gives 0.
// - A text without digits gives 0. Digits beyond the 32-bit range wrap modulo 2^32.
// Any thread; touches nothing but *cursor.
std::int32_t ParseNextInt(const char** cursor);
