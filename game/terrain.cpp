// Stage generation and the ground probe.
//
// The surface walk keeps x, h and s in single precision; every update is
// formed exactly in double and rounded once to single, as the stored values
// of the walk depend on it (and with them the whole random sequence's use).
#include "game/terrain.h"

#include <cmath>

#include "game/state.h"
#include "game/world.h"
#include "platform/gfx.h"
#include "platform/sys.h"

// ---- Stage pictures ----

// Clears the destination and stretches a stage picture over it; the loaded
// picture is released at once so rejected stages leave nothing behind.
static void StretchStagePicture(PictureHandle layer, const char* fileName) {
  gfx_set_dest(layer);
  gfx_cls();
  const PictureHandle loaded = img_load(fileName);
  img_put(0, 0, screenWidth, screenHeight, loaded);
  img_free(loaded);
}

// ---- Stage build ----

void GenerateTerrain() {
  const uint32_t black = 0xFF000000u;

  gfx_set_dest(terrainMask);
  gfx_cls();

  gfx_set_dest(shieldLayer);
  gfx_cls();
  gfx_clear_color(black);

  StretchStagePicture(skyLayer, "Data\\sky2.jpg");
  StretchStagePicture(terrainLayer, "Data\\Dirt.jpg");

  // Start height: a whole number from 100 to 909.
  float h = static_cast<float>(
      SURFACE_START_MIN +
      std::floor(static_cast<double>(sys_rnd()) * screenHeight * SURFACE_START_SPAN));
  float s = 0;
  terrainTop = h;

  const float topRow = static_cast<float>(screenHeight * SURFACE_TOP_FRACTION);
  const float bottomRow = static_cast<float>(screenHeight * SURFACE_BOTTOM_FRACTION);

  for (float x = 0; x <= screenWidth; x = x + 1) {
    s = static_cast<float>(s + (sys_rnd() * 0.5 - SLOPE_NOISE));
    if (s > sys_rnd() * SLOPE_SOFT_LIMIT) s = s - SLOPE_NUDGE;
    if (s < -(sys_rnd() * SLOPE_SOFT_LIMIT)) s = s + SLOPE_NUDGE;
    h = static_cast<float>(static_cast<double>(h) + s);
    if (h < topRow) s = s + SLOPE_NUDGE;
    if (h > bottomRow) s = s - SLOPE_NUDGE;
    if (terrainTop > h) terrainTop = h;

    // The vertical segment closes the step to the next column's height.
    const float end = static_cast<float>(static_cast<double>(h) + s);
    gfx_set_dest(terrainMask);
    gfx_line(x, h, x, end, keyColour);
    gfx_set_dest(terrainLayer);
    gfx_line(x, h, x, end, keyColour);
    gfx_line(x, static_cast<float>(static_cast<double>(h) + TOPSOIL_DEPTH), x,
             static_cast<float>(static_cast<double>(h) + s + TOPSOIL_DEPTH), keyColour);
  }
  terrainTop = terrainTop - 1;

  // Ground below the surface line on the mask; the second fill only matters
  // when the first did not reach the last column's foot.
  gfx_set_dest(terrainMask);
  gfx_paint(screenWidth - 1, screenHeight - 1, keyColour, keyColour);
  gfx_paint(screenWidth - 1, h + 2, keyColour, keyColour);

  // The topsoil band, then opaque black air over the dirt picture.
  gfx_set_dest(terrainLayer);
  gfx_paint(screenWidth - 1, h + 5, keyColour, keyColour);
  gfx_paint(1, 1, black, keyColour);
  gfx_clear_color(black);

  ComposeScreen();
}

// ---- Ground probe ----

float FindGround(float x, float y) {
  float r = y;
  while (r <= screenHeight) {
    if (gfx_point(x, r) == static_cast<int64_t>(keyColour)) break;
    r = r + 1;
  }
  return r - GROUND_CLEARANCE;
}
