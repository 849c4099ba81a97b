// Test helpers that read text back from pictures: each 8 x 16 cell is matched
// against the built-in font in whatever two colours it is drawn.
#pragma once
#include <string>
#include <vector>
#include "platform/gfx.h"

// What a cell that matches no glyph reads as.
constexpr char SCREEN_TEXT_UNKNOWN = '\xFF';

// The text of one cell row (from 1) of a picture or page (0 = the visible
// screen), trailing blanks removed. A cell of one colour reads as a blank;
// where a cell matches a glyph and its inverse, the reading whose background
// is the picture's text background wins, then printable ASCII, then the lower code.
std::string screen_row_text(PictureHandle picture, int row);
// Every cell row of the picture, as screen_row_text reads them.
std::vector<std::string> screen_text(PictureHandle picture);
