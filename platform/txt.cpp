// Text on the current destination: the built-in 8 x 16 font (generated at
// build time), the cursor and colours of each picture, printing with wrapping,
// the pending line end, scrolling of the print region and control codes, and
// print zones.
#include "platform/txt.h"
#include <algorithm>
#include <cstring>
#include "font8x16.h"
#include "platform/check.h"
#include "platform/err.h"
#include "platform/gfx.h"
#include "platform/picture.h"
#include "platform/time.h"

// Columns of a tab stop and of a print zone; the least room a zone needs.
static constexpr int TAB_STOP = 8;
static constexpr int ZONE_WIDTH = 14;
static constexpr int ZONE_MIN_ROOM = 13;
// Code 7's wait.
static constexpr double BELL_MS = 250;

const uint8_t* txt_glyph(uint8_t code) { return FONT_8X16[code]; }

// ---- Cells ----

// One glyph cell, glyph pixels in the foreground and the rest in the
// background, written as they are; clipped to the picture.
static void draw_cell(Picture& p, int row, int column, uint8_t code, uint32_t foreground, uint32_t background) {
  const int x0 = (column - 1) * 8, y0 = (row - 1) * 16;
  if (x0 >= p.width || y0 >= p.height || x0 + 8 <= 0 || y0 + 16 <= 0) return;
  const uint8_t* glyph = FONT_8X16[code];
  for (int r = 0; r < 16; ++r) {
    int y = y0 + r;
    if (y < 0 || y >= p.height) continue;
    uint32_t* line = p.pixels.data() + size_t(y) * p.width;
    for (int b = 0; b < 8; ++b) {
      int x = x0 + b;
      if (x >= 0 && x < p.width) line[x] = (glyph[r] & (0x80 >> b)) ? foreground : background;
    }
  }
}

// ---- Cursor movement ----

// Moves the print region's text rows up by one and fills the freed bottom row
// with the background colour.
static void scroll_region(Picture& p) {
  TextState& t = p.text;
  const size_t rowPixels = size_t(p.width) * 16;
  uint32_t* top = p.pixels.data() + size_t(t.regionTop - 1) * rowPixels;
  const size_t moved = size_t(t.regionBottom - t.regionTop) * rowPixels;
  std::memmove(top, top + rowPixels, moved * sizeof(uint32_t));
  std::fill(top + moved, top + moved + rowPixels, t.background);
}

// Column 1 of the next row; below the print region the region scrolls and
// the cursor stays on (or comes back to) its last row. The rows it moves are
// added to `write`.
static void new_line(Picture& p, ScreenWrite& write) {
  TextState& t = p.text;
  t.lineEndPending = false;
  t.column = 1;
  if (t.row < t.regionBottom) {
    ++t.row;
  } else {
    if (p.rows() >= 1) {
      write.add_rows((t.regionTop - 1) * 16LL, t.regionBottom * 16LL - 1);
      scroll_region(p);
    }
    t.row = t.regionBottom;
  }
}

// One character drawn at the cursor. A pending line end is taken first; the
// last column leaves a new one pending. The rows it writes are added to `write`.
static void put_char(Picture& p, uint8_t code, ScreenWrite& write) {
  TextState& t = p.text;
  if (t.lineEndPending) new_line(p, write);
  write.add_rows((t.row - 1) * 16LL, t.row * 16LL - 1);
  draw_cell(p, t.row, t.column, code, t.foreground, t.background);
  if (t.column >= p.columns()) {
    t.lineEndPending = true;
  } else {
    ++t.column;
  }
}

// The cursor moved by a control code, kept inside the print region.
static void move_cursor(Picture& p, int rows, int columns) {
  TextState& t = p.text;
  t.lineEndPending = false;
  t.row = std::clamp(t.row + rows, t.regionTop, t.regionBottom);
  t.column = std::clamp(t.column + columns, 1, std::max(1, p.columns()));
}

// ---- Printing ----

// A code that draws or moves the cursor (not the bell or the form feed,
// which txt_print handles outside of the screen's write lock).
static void print_code(Picture& p, uint8_t code, ScreenWrite& write) {
  TextState& t = p.text;
  switch (code) {
    case 9:
      do put_char(p, ' ', write);
      while (!t.lineEndPending && (t.column - 1) % TAB_STOP != 0);
      break;
    case 10:
    case 13:
      new_line(p, write);
      break;
    case 11:
      t.row = 1;
      t.column = 1;
      t.lineEndPending = false;
      break;
    case 28: move_cursor(p, 0, 1); break;
    case 29: move_cursor(p, 0, -1); break;
    case 30: move_cursor(p, -1, 0); break;
    case 31: move_cursor(p, 1, 0); break;
    default:
      put_char(p, code, write);
  }
}

void txt_print(const std::string& text, bool lineEnd) {
  check_point();
  Picture& p = gfx_dest_picture();
  if (p.columns() < 1 || p.rows() < 1) return;  // too small for one cell
  // Each code is one write of the screen, so the bell's wait and the form
  // feed's clear (a check point of its own) come between writes.
  for (char c : text) {
    const uint8_t code = uint8_t(c);
    if (code == 7) {
      time_wait_ms(BELL_MS);
    } else if (code == 12) {
      gfx_cls();
    } else {
      ScreenWrite write(p, ScreenWrite::ROWS_AS_DRAWN);
      print_code(p, code, write);
    }
  }
  if (lineEnd) {
    ScreenWrite write(p, ScreenWrite::ROWS_AS_DRAWN);
    new_line(p, write);
  }
}

void txt_print_fit(const std::string& text) {
  check_point();
  Picture& p = gfx_dest_picture();
  if (p.columns() < 1 || p.rows() < 1) return;
  const TextState& t = p.text;
  if (t.column != 1 && t.column - 1 + int64_t(text.size()) > p.columns()) {
    ScreenWrite write(p, ScreenWrite::ROWS_AS_DRAWN);
    new_line(p, write);
  }
}

void txt_print_item(const std::string& text, bool lineEnd) {
  txt_print_fit(text);
  txt_print(text, lineEnd);
}

void txt_print_tab() {
  check_point();
  Picture& p = gfx_dest_picture();
  if (p.columns() < 1 || p.rows() < 1) return;
  TextState& t = p.text;
  const int next = t.lineEndPending ? p.columns() + 1 : ((t.column - 1) / ZONE_WIDTH + 1) * ZONE_WIDTH + 1;
  ScreenWrite write(p, ScreenWrite::ROWS_AS_DRAWN);
  if (p.columns() - next + 1 < ZONE_MIN_ROOM) {
    new_line(p, write);
  } else {
    while (t.column < next) put_char(p, ' ', write);
  }
}

// ---- Cursor and colours ----

void txt_locate(int row, int column, std::source_location where) {
  check_point();
  Picture& p = gfx_dest_picture();
  if (row < 1 || row > p.rows() || column < 1 || column > p.columns()) {
    err_raise(ERR_ILLEGAL_FUNCTION_CALL, where);
    return;
  }
  p.text.row = row;
  p.text.column = column;
  p.text.lineEndPending = false;
}

// A colour in range for the picture: an index of Palette16 on a page, any
// 32-bit value on a picture.
static bool colour_fits(const Picture& p, int64_t colour) {
  if (p.indexed) return colour >= 0 && colour <= 15;
  return colour >= INT32_MIN && colour <= int64_t(UINT32_MAX);
}

void txt_color(int64_t foreground, std::source_location where) {
  check_point();
  Picture& p = gfx_dest_picture();
  if (!colour_fits(p, foreground)) {
    err_raise(ERR_ILLEGAL_FUNCTION_CALL, where);
    return;
  }
  p.text.foreground = uint32_t(foreground);
}

void txt_color(int64_t foreground, int64_t background, std::source_location where) {
  check_point();
  Picture& p = gfx_dest_picture();
  if (!colour_fits(p, foreground) || !colour_fits(p, background)) {
    err_raise(ERR_ILLEGAL_FUNCTION_CALL, where);
    return;
  }
  p.text.foreground = uint32_t(foreground);
  p.text.background = uint32_t(background);
}
