// Tanks: placing, settling and drawing. A tank is an 11 x 11 box whose top
// left corner is the player's (x, y).
#include "game/tanks.h"

#include <cmath>
#include <cstdint>

#include "game/state.h"
#include "game/terrain.h"
#include "platform/gfx.h"
#include "platform/sys.h"

// ---- Placing ----

// floor(r x (screenWidth x 0.4)): the product formed in extended precision
// with 0.4 as a double and rounded to a double before the floor.
static long double PlacementOffset(float r) {
  const long double product = static_cast<long double>(r) * (static_cast<long double>(screenWidth) * 0.4);
  return std::floor(static_cast<double>(product));
}

static int16_t ToInt16(float value) { return static_cast<int16_t>(std::nearbyint(value)); }

void PlaceTanks() {
  const float r1 = sys_rnd();
  player1.x = ToInt16(static_cast<float>(PlacementOffset(r1) + 1));
  const float r2 = sys_rnd();
  player2.x = ToInt16(static_cast<float>(PlacementOffset(r2) + static_cast<long double>(screenWidth) * 0.5));
  SettleTanks();
}

// ---- Settling ----

// True when the tank dropped further than it survives; takes the base at the
// first settle of a round (or whenever the base is 0).
static bool FellTooFar(PlayerRecord& player) {
  if (player.baseY == 0) {
    player.baseY = player.y;
    return false;
  }
  return static_cast<int32_t>(player.y) - player.baseY > player.fallLimit;
}

void SettleTanks() {
  // Both probes before either test.
  player1.y = ToInt16(FindGround(static_cast<float>(player1.x + 5), static_cast<float>(player1.baseY)));
  player2.y = ToInt16(FindGround(static_cast<float>(player2.x + 5), static_cast<float>(player2.baseY)));
  // Player 1 first, so a double fall ends as player 2 destroyed.
  if (FellTooFar(player1)) turnState = PLAYER1_DESTROYED;
  if (FellTooFar(player2)) turnState = PLAYER2_DESTROYED;
}

// ---- Drawing ----

static void DrawTank(const PlayerRecord& player, bool barrelRight) {
  const float x = player.x;
  const float y = player.y;
  const uint32_t c = gfx_rgb(player.red, player.green, player.blue);
  gfx_line(x, y, x + 10, y + 10, 0, LINE_FILLED_BOX);  // transparent on 32-bit, black on the page
  gfx_line(x, y + 5, x + 10, y + 7, c, LINE_BOX);      // hull outline
  gfx_line(x + 1, y + 5, x + 3, y + 3, c);             // turret
  gfx_line(x + 3, y + 3, x + 7, y + 3, c);
  gfx_line(x + 7, y + 3, x + 8, y + 5, c);
  if (barrelRight) {
    gfx_line(x + 10, y + 2, x + 7, y + 3, c);
  } else {
    gfx_line(x, y + 2, x + 3, y + 3, c);
  }
  gfx_paint(x + 5, y + 6, c, c);  // inside of the hull
  gfx_paint(x + 5, y + 4, c, c);  // inside of the turret
}

void DrawTanks() {
  gfx_set_dest(screenImage);
  DrawTank(player1, true);
  DrawTank(player2, false);
}
