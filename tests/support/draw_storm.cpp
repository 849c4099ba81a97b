// The drawing sequence of the display tests (see draw_storm.h).
#include "tests/support/draw_storm.h"

#include <algorithm>
#include <string>

#include "platform/gfx.h"
#include "platform/kbd.h"
#include "platform/picture.h"
#include "platform/txt.h"

namespace {

constexpr int STEP_KINDS = 11;  // the last, the clear, is rare

struct Dice {
  uint32_t state;
  uint32_t next(uint32_t below) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % below;
  }
};

// A colour for the screen: a palette index on a page; on a picture mostly
// opaque, some half transparent, a few transparent.
uint32_t Colour(Dice& dice, bool indexed) {
  if (indexed) return dice.next(16);
  uint32_t rgb = dice.next(1u << 24);
  uint32_t alpha[] = {255, 255, 255, 128, 0};
  return (alpha[dice.next(5)] << 24) | rgb;
}

void Step(int kind, Dice& dice, PictureHandle sprite) {
  Picture& screen = *gfx_picture(0);
  const int w = screen.width, h = screen.height;
  const bool indexed = screen.indexed;
  auto x = [&] { return float(int(dice.next(uint32_t(w + 40))) - 20); };
  auto y = [&] { return float(int(dice.next(uint32_t(h + 40))) - 20); };
  switch (kind) {
    case 0: gfx_line(x(), y(), x(), y(), Colour(dice, indexed)); break;
    case 1: gfx_line(x(), y(), x(), y(), Colour(dice, indexed), LINE_BOX); break;
    case 2: gfx_line(x(), y(), x(), y(), Colour(dice, indexed), LINE_FILLED_BOX); break;
    case 3: gfx_circle(x(), y(), dice.next(uint32_t(h)), Colour(dice, indexed)); break;
    case 4: gfx_paint(x(), y(), Colour(dice, indexed), Colour(dice, indexed)); break;
    case 5: {
      txt_locate(int(dice.next(uint32_t(screen.rows()))) + 1, int(dice.next(uint32_t(screen.columns()))) + 1);
      txt_color(Colour(dice, indexed), Colour(dice, indexed));
      std::string text;
      for (uint32_t n = dice.next(60); n > 0; --n) text += char(' ' + dice.next(95));
      if (dice.next(4) == 0) text += "\t\x0B\x1C\x1F";  // a tab and cursor moves
      txt_print(text, dice.next(2) == 0);
      break;
    }
    case 6: img_put(x(), y(), x(), y(), sprite); break;
    case 7: {
      // Typed digits, a Backspace that redraws the line, Enter.
      txt_locate(int(dice.next(uint32_t(screen.rows()))) + 1, 1);
      for (char key : std::string("12\b34\r")) kbd_push_key(uint8_t(key), 0);
      int16_t value;
      kbd_input(value, dice.next(2) == 0);
      break;
    }
    case 8:
      // The colour of a pixel on the screen, so that some pixels change.
      gfx_clear_color(screen.pixels[dice.next(uint32_t(screen.pixels.size()))]);
      break;
    case 9:
      // A line printed on the print region's last row, which scrolls it.
      txt_locate(std::max(screen.rows() - 1, 1), int(dice.next(uint32_t(screen.columns()))) + 1);
      txt_print(std::string(dice.next(20), '#'), true);
      break;
    case 10: gfx_cls(); break;
  }
}

}  // namespace

void DrawStorm(uint32_t seed, int operations, const std::function<void(int kind)>& afterEachStep) {
  Dice dice{seed * 2654435761u + 1};
  // A small picture with a pattern (transparent, half and fully opaque
  // pixels) to put on the screen.
  PictureHandle destination = gfx_dest();
  PictureHandle sprite = img_new(37, 23, 32);
  Picture& p = *gfx_picture(sprite);
  for (size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = (i % 7 == 0 ? 0u : i % 5 == 0 ? 0x80u : 0xFFu) << 24 | uint32_t(i * 40503u);
  gfx_set_dest(destination);
  for (int i = 0; i < operations; ++i) {
    // Clears are rare, or nothing would stay on the screen for long.
    int kind = int(dice.next(STEP_KINDS * 4));
    kind = kind >= STEP_KINDS ? kind % (STEP_KINDS - 1) : kind;
    if (i == operations - 1) kind = int(seed % (STEP_KINDS - 1));
    Step(kind, dice, sprite);
    if (afterEachStep) afterEachStep(kind);
  }
  img_free(sprite);
}

