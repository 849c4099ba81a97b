// The title dot's two legs along the top row of the tanks, each started by a
// change of the clock's second.
#include <gtest/gtest.h>

#include "frontend/menu.h"
#include "game/state.h"
#include "platform/gfx.h"
#include "platform/picture.h"
#include "platform/time.h"
#include "tests/support/game_fixture.h"

namespace {
uint32_t PagePixel(int x, int y) {
  Picture* page = gfx_picture(gfx_screen_handle());
  return page->pixels[static_cast<std::size_t>(y) * page->width + x];
}
}  // namespace

TEST(TitleDot, ForwardLegThenReturnLegOnTheNextSecond) {
  RunHeadless([] {
    ResetState();
    gfx_screen(SCREEN_MODE_VGA16);
    player1.x = 10;
    player1.y = 400;
    player2.x = 600;
    player2.y = 400;
    // No title drawn yet: lastTime is empty, so the forward leg starts at once.
    AnimateTitleDot();
    EXPECT_EQ(15u, PagePixel(600, 400));
    EXPECT_EQ(0u, PagePixel(599, 400));
    EXPECT_EQ(0u, PagePixel(20, 400));
    // The same second: nothing moves.
    AnimateTitleDot();
    EXPECT_EQ(15u, PagePixel(600, 400));
    // The next second: the return leg from x 610 down to x 20.
    time_wait_ms(1000);
    AnimateTitleDot();
    EXPECT_EQ(15u, PagePixel(20, 400));
    EXPECT_EQ(0u, PagePixel(600, 400));
    EXPECT_EQ(0u, PagePixel(610, 400));
    EXPECT_EQ(0u, PagePixel(21, 400));
  });
}
