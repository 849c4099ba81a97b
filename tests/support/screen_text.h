// Test helpers that read text back from pictures: each 8 x 16 cell is matched
// against the built-in font in whatever two colours it is drawn. Also the
// visible screen as the display copies it, for tests that watch a game
// thread draw.
#pragma once
#include <cstdint>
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

// ---- The screen while another thread draws ----

// The whole visible screen, a fresh capture taken the way the display takes
// it: it holds all of a drawing or none of it, and taking it is safe while the
// game thread draws. A test thread reads the screen only so, never through
// the picture's pixels.
ScreenCapture screen_capture();
// A cell row of a capture, read as screen_row_text reads a picture whose text
// background is `background` (the screen's opaque black unless given).
std::string screen_row_text(const ScreenCapture& frame, int row, uint32_t background = 0xFF000000u);
// The handle of the picture that is the screen, read under the lock that
// making a picture the screen takes.
PictureHandle screen_shown();
