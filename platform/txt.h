// Text on the current destination in the built-in 8 x 16 font: cursor,
// colours, printing, print zones. Each picture keeps its own text state.
#pragma once
#include <cstdint>
#include <source_location>
#include <string>

// Moves the destination's cursor to (row, column), both from 1.
void txt_locate(int row, int column, std::source_location where = std::source_location::current());
// Sets the foreground (and background) for later printing and clearing.
void txt_color(int64_t foreground, std::source_location where = std::source_location::current());
void txt_color(int64_t foreground, int64_t background, std::source_location where = std::source_location::current());
// Prints at the cursor; with lineEnd the cursor then goes to the next row.
void txt_print(const std::string& text, bool lineEnd = true);
// Before an item: moves to the next row when the text would not fit.
void txt_print_fit(const std::string& text);
// One printed item: txt_print_fit, then txt_print.
void txt_print_item(const std::string& text, bool lineEnd = true);
// Advances to the next 14-column print zone with blanks.
void txt_print_tab();

// ---- Platform internals (tests) ----

// The 16 rows of a glyph, bit 7 of each byte the leftmost pixel.
const uint8_t* txt_glyph(uint8_t code);
