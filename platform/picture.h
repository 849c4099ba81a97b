// The picture record shared by the drawing, text, keyboard and display code of
// the platform. Not for the game: the game only holds PictureHandle numbers.
#pragma once
#include <cstdint>
#include <vector>

// Text state of one picture: colours, cursor and print region in cells.
struct TextState {
  uint32_t foreground = 0xFFFFFFFFu;  // ARGB on 32-bit pictures, index on pages
  uint32_t background = 0xFF000000u;
  int row = 1;                        // cursor row, from 1
  int column = 1;                     // cursor column, from 1
  bool lineEndPending = false;        // last print filled the last column
  int regionTop = 1;                  // print region rows (scrolling range)
  int regionBottom = 1;
};

struct Picture {
  int width = 0;
  int height = 0;
  bool indexed = false;           // true: a page of Palette16 indices (modes 12 and 0)
  std::vector<uint32_t> pixels;   // row-major; ARGB, or the palette index
  TextState text;
  int columns() const { return width / 8; }
  int rows() const { return height / 16; }
};
