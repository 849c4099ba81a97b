// Starts the platform (window, sound, game thread) and runs the game on it.
#include "game/loop.h"
#include "platform/sys.h"

int main() {
  RunOptions options;
  return sys_run([] { RunGame(); }, options);
}
