// Starts the platform (window, sound, game thread) and runs the game on it.
// The game reads nothing from the command line; scripted headless runs use
// the quorl6-replay command instead.
#include "game/loop.h"
#include "platform/sys.h"

int main() {
  RunOptions options;
  return sys_run([] { RunGame(); }, options);
}
