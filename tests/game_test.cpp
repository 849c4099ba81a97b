// Whole games, headless on the virtual clock, from a fresh installation.
#include <gtest/gtest.h>

#include "game/loop.h"
#include "game/state.h"
#include "platform/gfx.h"
#include "platform/sys.h"
#include "tests/support/game_fixture.h"

TEST(RunGame, FirstRunThroughTheMenuIntoTheFirstStage) {
  TempGameFolder folder;
  folder.write("Data/Engine.ini", "INSTALL\r\nTest\r\n");
  const int code = RunHeadless([] { RunGame(); }, "{SPACE}{IDLE}", 120);
  EXPECT_EQ(code, SYS_EXIT_TIME_LIMIT);
  EXPECT_EQ(sys_window_title(), "Quorl6");
  EXPECT_EQ(gfx_screen_handle(), screenImage);
  // The match has built its first stage and asks about it.
  EXPECT_EQ(screen_row_text(screenImage, 1), "USE THIS STAGE (Y/N)?");
  EXPECT_GT(loopsPerSecond, 0);
  EXPECT_EQ(player1.red, 255);
  EXPECT_EQ(player2.blue, 200);
  EXPECT_EQ(folder.read("Data/Engine.ini"), "NORMAL\r\nTest\r\n");
  EXPECT_EQ(folder.read("Data/Settings.inf").substr(0, 6), " 15 \r\n");  // saved again on START
}
