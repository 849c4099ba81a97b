// Reads text back from pictures and captured frames by matching each 8 x 16
// cell against the font: the cell's pixels of one colour form a 16-byte
// pattern, looked up in a table of all 256 glyphs.
#include "tests/support/screen_text.h"
#include <array>
#include <cstring>
#include <map>
#include <mutex>
#include "platform/picture.h"
#include "platform/txt.h"

namespace {

using Pattern = std::array<uint8_t, 16>;

// The pixels a row is read from, and the colour a cell's paper is expected in.
struct Cells {
  const uint32_t* pixels;
  int width;
  int height;
  uint32_t background;
};

// How good a code is as the reading of a pattern: printable ASCII first.
int preference(int code) { return (code >= 32 && code < 127) ? 0 : 1; }

const std::map<Pattern, int>& glyph_table() {
  static const std::map<Pattern, int> table = [] {
    std::map<Pattern, int> t;
    for (int code = 0; code < 256; ++code) {
      Pattern p;
      std::memcpy(p.data(), txt_glyph(uint8_t(code)), 16);
      auto it = t.find(p);
      if (it == t.end() || preference(code) < preference(it->second)) t[p] = code;
    }
    return t;
  }();
  return table;
}

// The code that the pattern of `ink` pixels shows, or -1.
int lookup(const Cells& cells, int x0, int y0, uint32_t ink) {
  Pattern p{};
  for (int r = 0; r < 16; ++r)
    for (int b = 0; b < 8; ++b)
      if (cells.pixels[size_t(y0 + r) * cells.width + size_t(x0 + b)] == ink) p[size_t(r)] |= uint8_t(0x80 >> b);
  auto it = glyph_table().find(p);
  return it == glyph_table().end() ? -1 : it->second;
}

char read_cell(const Cells& cells, int row, int column) {
  const int x0 = (column - 1) * 8, y0 = (row - 1) * 16;
  uint32_t first = cells.pixels[size_t(y0) * cells.width + size_t(x0)];
  uint32_t second = first;
  for (int r = 0; r < 16; ++r)
    for (int b = 0; b < 8; ++b) {
      uint32_t c = cells.pixels[size_t(y0 + r) * cells.width + size_t(x0 + b)];
      if (c == first) continue;
      if (second == first) second = c;
      else if (c != second) return SCREEN_TEXT_UNKNOWN;  // a third colour
    }
  if (second == first) return ' ';
  // Either colour may be the ink; try the one that is not the background first.
  uint32_t ink = first == cells.background ? second : first;
  uint32_t paper = ink == first ? second : first;
  int a = lookup(cells, x0, y0, ink), b = lookup(cells, x0, y0, paper);
  if (a >= 0 && (b < 0 || paper == cells.background || preference(a) <= preference(b))) return char(a);
  if (b >= 0) return char(b);
  return SCREEN_TEXT_UNKNOWN;
}

std::string row_text(const Cells& cells, int row) {
  if (row < 1 || row > cells.height / 16) return "";
  std::string text;
  for (int column = 1; column <= cells.width / 8; ++column) text += read_cell(cells, row, column);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace

std::string screen_row_text(PictureHandle picture, int row) {
  const Picture* pic = gfx_picture(picture);
  if (!pic) return "";
  return row_text({pic->pixels.data(), pic->width, pic->height, pic->text.background}, row);
}

std::vector<std::string> screen_text(PictureHandle picture) {
  std::vector<std::string> rows;
  const Picture* pic = gfx_picture(picture);
  for (int row = 1; pic && row <= pic->rows(); ++row) rows.push_back(screen_row_text(picture, row));
  return rows;
}

// ---- The screen while another thread draws ----

ScreenCapture screen_capture() {
  ScreenCapture frame;
  gfx_capture(frame);
  return frame;
}

std::string screen_row_text(const ScreenCapture& frame, int row, uint32_t background) {
  return row_text({frame.argb.data(), frame.width, frame.height, background}, row);
}

PictureHandle screen_shown() {
  std::lock_guard<std::mutex> lock(gfx_mutex());
  return gfx_screen_handle();
}
