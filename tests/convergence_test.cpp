// The display side copies the screen while the game draws on it. Whatever
// way the copies fall between the drawings, once the game stops drawing the
// next look at the screen gives exactly the finished picture: a copy taken
// while a drawing was under way is always followed by another.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/gfx.h"
#include "platform/sys.h"
#include "tests/support/draw_storm.h"

namespace {

// What a display side holds: the newest frame and the serial it was taken at.
struct Display {
  std::vector<uint32_t> frame;
  std::vector<uint32_t> scratch;
  int width = 0, height = 0;
  uint64_t since = UINT64_MAX;
  int frames = 0;
  void Look() {
    if (!gfx_capture(scratch, width, height, since)) return;
    frame.swap(scratch);
    ++frames;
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

    int width, height;
    std::vector<uint32_t> drawn = ScreenAsShown(width, height);
    ASSERT_EQ(width, display.width);
    ASSERT_EQ(height, display.height);
    ASSERT_EQ("", FirstDifference(display.frame, drawn, width)) << "round " << round << " after "
                                                                << display.frames << " frames";
  }
  // The copies did fall between the drawings: far more frames than rounds.
  EXPECT_GT(framesTaken, 2 * ROUNDS);
  sys_reset();
}
