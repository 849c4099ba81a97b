// Stand-in until the game loop lands.
#include "game/loop.h"

#include <cmath>
#include <cstdint>

#include "game/state.h"
#include "platform/sys.h"

void ShowFinalScreen() {}

void BusyWait(float divisor) {
  // The bound is taken once; the counter is volatile so every pass is made.
  const long double bound = static_cast<long double>(loopsPerSecond) / divisor;
  if (!(bound >= 1)) return;  // below 1, or not a number: no pass
  const long double passes = std::floor(bound);
  const int64_t last = passes >= 9.2e18L ? INT64_MAX : static_cast<int64_t>(passes);
  for (volatile int64_t count = 1; count <= last; count = count + 1) {
  }
}

void RunGame() { sys_stop_program_thread(); }
