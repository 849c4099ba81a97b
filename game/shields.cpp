// Shield rings. Each shield above 0 shows as a band of concentric outlines
// from radius 31 outward around its tank, one ring per ten points (player 1
// two more); the layer is rebuilt on every call and made see-through.
#include "game/shields.h"

#include <cmath>

#include "game/state.h"
#include "platform/gfx.h"

namespace {

void DrawRings(const PlayerRecord& owner, int extraRings, uint32_t colour) {
  if (owner.shield <= 0) return;
  // The quotient is taken in floating point, then rounded down.
  int rings = static_cast<int>(std::floor(owner.shield / 10.0 + extraRings));
  for (int k = 1; k <= rings; k = k + 1) {
    gfx_circle(owner.x + 5, owner.y + 2, SHIELD_RING_BASE + k, colour);
  }
}

}  // namespace

void DrawShields() {
  gfx_set_dest(shieldLayer);
  gfx_cls();
  DrawRings(player1, PLAYER1_EXTRA_RINGS, PLAYER1_RING_COLOUR);
  DrawRings(player2, 0, PLAYER2_RING_COLOUR);
  // Player 1 destroyed: no ring is left (player 2 destroyed keeps them).
  if (turnState > PLAYER2_DESTROYED) gfx_cls();
  gfx_clear_color(gfx_rgb(0, 0, 0));
  gfx_set_dest(screenImage);
}
