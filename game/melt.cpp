// The dirt melter: a 101 x 101 square from the firing tank's top-left corner
// toward the opponent and upward turns to air on terrainMask and terrainLayer.
// The screen shows it from the recomposition at the end of the turn.
#include "game/melt.h"

#include "game/cues.h"
#include "game/state.h"
#include "platform/gfx.h"

namespace {

// Clears the box on one picture: opaque black, then made transparent.
void ClearBox(int32_t picture, float x1, float y1, float x2, float y2) {
  gfx_set_dest(picture);
  gfx_line(x1, y1, x2, y2, gfx_rgb(0, 0, 0), LINE_FILLED_BOX);
  gfx_clear_color(gfx_rgb(0, 0, 0));
}

}  // namespace

void MeltDirt(float who) {
  if (who == 1) {
    float x = player1.x, y = player1.y;
    ClearBox(terrainMask, x, y, x + MELT_BOX_SIZE, y - MELT_BOX_SIZE);
    ClearBox(terrainLayer, x, y, x + MELT_BOX_SIZE, y - MELT_BOX_SIZE);
  } else if (who == 2) {
    float x = player2.x, y = player2.y;
    ClearBox(terrainMask, x, y, x - MELT_BOX_SIZE, y - MELT_BOX_SIZE);
    ClearBox(terrainLayer, x, y, x - MELT_BOX_SIZE, y - MELT_BOX_SIZE);
  }
  gfx_set_dest(screenImage);
  PlaySound("SP", 0);
}
