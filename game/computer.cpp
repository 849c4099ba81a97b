// The computer opponent. It always fires a HEAVY SHELL at COMPUTER_ANGLE and
// keeps one launch velocity per wind in computerVelocities, corrected after
// each of its shots from where the shell came down against player 1's tank.
#include "game/computer.h"

#include <cmath>

#include "game/state.h"

constexpr float SHORT_CORRECTION = 2;      // came down short: more power
constexpr float LONG_CORRECTION = 2;       // came down long: less power
constexpr float OFFSCREEN_CORRECTION = 5;  // left the field on the left: much less

bool IsComputerPlayer() {
  static const char COMPUTER_WORD[] = "COMPUTER";
  for (int i = 0; i < 8; i++) {
    char c = player2.name.chars[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != COMPUTER_WORD[i]) return false;
  }
  return true;
}

// The memory slot of the current wind: -30 gives 1, calm 4, 30 gives 7.
static int WindBucket() {
  const float bucket = static_cast<float>(static_cast<long double>(wind) / 10 + 4);
  return static_cast<int>(std::nearbyint(bucket));
}

void UpdateComputerAim(const std::string& mode) {
  const int b = WindBucket();
  if (mode == "INIT") {
    for (int i = 1; i <= WIND_BUCKET_COUNT; i++) computerVelocities[i] = COMPUTER_START_VELOCITY;
  } else if (mode == "FIRE") {
    shots[1].angle = static_cast<int16_t>(COMPUTER_ANGLE);
    shots[1].velocity = static_cast<int16_t>(std::nearbyint(computerVelocities[b]));
    shots[1].weapon = WEAPON_HEAVY_SHELL;
  } else if (mode == "OFFSCREEN") {
    computerVelocities[b] = computerVelocities[b] - OFFSCREEN_CORRECTION;
  } else {
    // The computer fires leftward from the right half, so landing right of
    // player 1's tank means short.
    if (shots[1].x > player1.x) computerVelocities[b] = computerVelocities[b] + SHORT_CORRECTION;
    if (shots[1].x < player1.x) computerVelocities[b] = computerVelocities[b] - LONG_CORRECTION;
  }
}
