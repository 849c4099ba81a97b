// Reads text back from a picture by matching each 8 x 16 cell against the
// font: the cell's pixels of one colour form a 16-byte pattern, looked up in a
// table of all 256 glyphs.
#include "tests/support/screen_text.h"
#include <array>
#include <cstring>
#include <map>
#include "platform/picture.h"
#include "platform/txt.h"

namespace {

using Pattern = std::array<uint8_t, 16>;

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
int lookup(const Picture& pic, int x0, int y0, uint32_t ink) {
  Pattern p{};
  for (int r = 0; r < 16; ++r)
    for (int b = 0; b < 8; ++b)
      if (pic.pixels[size_t(y0 + r) * pic.width + size_t(x0 + b)] == ink) p[size_t(r)] |= uint8_t(0x80 >> b);
  auto it = glyph_table().find(p);
  return it == glyph_table().end() ? -1 : it->second;
}

char read_cell(const Picture& pic, int row, int column) {
  const int x0 = (column - 1) * 8, y0 = (row - 1) * 16;
  uint32_t first = pic.pixels[size_t(y0) * pic.width + size_t(x0)];
  uint32_t second = first;
  for (int r = 0; r < 16; ++r)
    for (int b = 0; b < 8; ++b) {
      uint32_t c = pic.pixels[size_t(y0 + r) * pic.width + size_t(x0 + b)];
      if (c == first) continue;
      if (second == first) second = c;
      else if (c != second) return SCREEN_TEXT_UNKNOWN;  // a third colour
    }
  if (second == first) return ' ';
  // Either colour may be the ink; try the one that is not the background first.
  uint32_t ink = first == pic.text.background ? second : first;
  uint32_t paper = ink == first ? second : first;
  int a = lookup(pic, x0, y0, ink), b = lookup(pic, x0, y0, paper);
  if (a >= 0 && (b < 0 || paper == pic.text.background || preference(a) <= preference(b))) return char(a);
  if (b >= 0) return char(b);
  return SCREEN_TEXT_UNKNOWN;
}

}  // namespace

std::string screen_row_text(PictureHandle picture, int row) {
  const Picture* pic = gfx_picture(picture);
  if (!pic || row < 1 || row > pic->rows()) return "";
  std::string text;
  for (int column = 1; column <= pic->columns(); ++column) text += read_cell(*pic, row, column);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::vector<std::string> screen_text(PictureHandle picture) {
  std::vector<std::string> rows;
  const Picture* pic = gfx_picture(picture);
  for (int row = 1; pic && row <= pic->rows(); ++row) rows.push_back(screen_row_text(picture, row));
  return rows;
}
