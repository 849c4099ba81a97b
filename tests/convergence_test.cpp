// The display side copies the screen while the game draws on it, each time
// only the rows drawn since its last copy. Whatever way the copies fall
// between the drawings, once the game stops drawing the next look at the
// screen gives exactly the finished picture: a copy taken while a drawing was
// under way is always followed by another, and every drawing records every
// row it writes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "platform/gfx.h"
#include "platform/kbd.h"
#include "platform/sys.h"
#include "platform/txt.h"
#include "tests/support/draw_storm.h"
#include "tests/support/screen_text.h"

namespace {

// What a display side holds: its copy of the screen, and how many of its
// looks found a change.
struct Display {
  ScreenCapture capture;
  int frames = 0;
  void Look() {
    if (gfx_capture(capture)) ++frames;
  }
};

// Where two frames differ first, as "row r, column c: shown S, drawn D".
std::string FirstDifference(const std::vector<uint32_t>& shown, const std::vector<uint32_t>& drawn, int width) {
  if (shown.size() != drawn.size()) return "sizes " + std::to_string(shown.size()) + " and " + std::to_string(drawn.size());
  for (size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] != drawn[i]) {
      char text[96];
      std::snprintf(text, sizeof text, "row %zu, column %zu: shown %08X, drawn %08X", i / size_t(width),
                    i % size_t(width), shown[i], drawn[i]);
      return text;
    }
  }
  return "";
}

}  // namespace

// A game thread draws as fast as it can while a display thread copies the
// screen as fast as it can; then the game stops and the display looks once
// more. Both a sixteen-colour page and a 32-bit picture as the screen.
TEST(Convergence, TheDisplayEndsOnTheFinishedPictureAfterEveryDrawingSequence) {
  constexpr int ROUNDS = 300;
  int framesTaken = 0;
  for (int round = 0; round < ROUNDS; ++round) {
    sys_reset();
    if (round % 2 == 0) {
      gfx_screen(SCREEN_MODE_VGA16);
    } else {
      PictureHandle picture = img_new(320, 200, 32);
      gfx_screen(picture);
    }
    Display display;
    std::atomic<bool> drawing{true};
    std::thread displayThread([&] {
      while (drawing.load()) display.Look();
    });
    std::thread gameThread([&] { DrawStorm(uint32_t(round), 40); });
    gameThread.join();
    drawing = false;
    displayThread.join();
    display.Look();
    framesTaken += display.frames;

    const ScreenCapture drawn = screen_capture();
    ASSERT_EQ(drawn.width, display.capture.width);
    ASSERT_EQ(drawn.height, display.capture.height);
    ASSERT_EQ("", FirstDifference(display.capture.argb, drawn.argb, drawn.width))
        << "round " << round << " after " << display.frames << " frames";
  }
  // The copies did fall between the drawings: far more frames than rounds.
  EXPECT_GT(framesTaken, 2 * ROUNDS);
  sys_reset();
}

// A look after every single drawing step gives the screen exactly: a step
// that wrote a row without recording it leaves that row behind at once, before
// a later step can cover it up. Every kind of step, on both kinds of screen.
TEST(Convergence, EveryDrawingStepRecordsTheRowsItWrites) {
  for (uint32_t seed = 0; seed < 24; ++seed) {
    sys_reset();
    if (seed % 2 == 0) gfx_screen(SCREEN_MODE_VGA16);
    else gfx_screen(img_new(320, 200, 32));
    Display display;
    display.Look();
    int step = 0;
    DrawStorm(seed, 60, [&](int kind) {
      ++step;
      if (HasFatalFailure()) return;
      display.Look();
      const ScreenCapture drawn = screen_capture();
      ASSERT_EQ("", FirstDifference(display.capture.argb, drawn.argb, drawn.width))
          << "seed " << seed << ", step " << step << " (kind " << kind << ")";
    });
    if (HasFatalFailure()) break;
  }
  sys_reset();
}

// A new screen is copied whole, whether it is another picture of the same
// size, a page of another size or a fresh start.
TEST(Convergence, ANewScreenIsCopiedWhole) {
  sys_reset();
  PictureHandle first = img_new(64, 48, 32);
  PictureHandle second = img_new(64, 48, 32);
  gfx_set_dest(second);
  gfx_line(0, 0, 63, 47, 0xFF336699u, LINE_FILLED_BOX);  // drawn while not shown
  gfx_screen(first);
  Display display;
  display.Look();
  const std::vector<std::function<void()>> changes = {
      [&] { gfx_screen(second); },
      [] { gfx_screen(SCREEN_MODE_VGA16); },
      [] { gfx_screen(SCREEN_MODE_TEXT); },
      [] { txt_print("text on the text screen", true); },
      [] { sys_reset(); },
  };
  for (size_t i = 0; i < changes.size(); ++i) {
    changes[i]();
    display.Look();
    const ScreenCapture shown = screen_capture();
    ASSERT_EQ(shown.width, display.capture.width) << "change " << i;
    ASSERT_EQ(shown.height, display.capture.height) << "change " << i;
    ASSERT_EQ("", FirstDifference(display.capture.argb, shown.argb, shown.width)) << "change " << i;
  }
  sys_reset();
}

// The line input's blinking cursor: a display that saw it come on sees it go
// again when the input ends (Enter alone, no line end, so nothing else is
// drawn over its rows).
TEST(Convergence, TheInputCursorReachesTheDisplayAndLeavesIt) {
  sys_reset();
  gfx_screen(SCREEN_MODE_VGA16);
  txt_color(14, 1);
  txt_print("Angle? ", false);
  // The cursor's bottom pixel row in the cell after the prompt.
  const size_t cursorPixel = size_t(15) * 640 + 7 * 8;
  Display display;
  display.Look();
  bool seen = false;
  std::thread typist([&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!seen && std::chrono::steady_clock::now() < until) {
      display.Look();
      seen = display.capture.argb[cursorPixel] == Palette16[14];
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kbd_push_key('\r', 0x1C);
  });
  std::string line;
  kbd_input(line, false);
  typist.join();
  ASSERT_TRUE(seen) << "the display never showed the cursor (pixel " << std::hex << display.capture.argb[cursorPixel]
                    << ")";
  display.Look();
  const ScreenCapture shown = screen_capture();
  EXPECT_NE(Palette16[14], shown.argb[cursorPixel]) << "the cursor is still drawn";
  EXPECT_EQ("", FirstDifference(display.capture.argb, shown.argb, shown.width));
  sys_reset();
}
