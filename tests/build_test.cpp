// The program's pieces link together and the game thread ends cleanly.
#include <gtest/gtest.h>
#include "game/loop.h"
#include "platform/sys.h"

TEST(Build, GameThreadEndsWithExitCodeZero) {
  RunOptions options;
  options.headless = true;
  options.virtualClock = true;
  options.sound = false;
  options.keyScript = "";
  EXPECT_EQ(0, sys_run([] { sys_stop_program_thread(); }, options));
}
