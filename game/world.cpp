// World set-up and screen composition.
#include "game/world.h"

#include <cmath>

#include "game/state.h"
#include "platform/gfx.h"
#include "platform/sys.h"
#include "platform/time.h"

void InitWorld() {
  sys_randomize(static_cast<double>(time_timer()));
  // Comes to 0.02 (100 * 0.0002), worked out in long double and rounded to single once, at the
  // end.
  gravity = static_cast<float>(std::pow(10.0L, 2) * 0.0002L);
  bonusFactor = 1.06f;
  screenWidth = 1920;
  screenHeight = 1080;
  terrainColours.keyGreen = 80;

  // Created in this order; the sizes are whole already.
  const int width = static_cast<int>(std::nearbyint(screenWidth));
  const int height = static_cast<int>(std::nearbyint(screenHeight));
  skyLayer = img_new(width, height, 32);
  terrainLayer = img_new(width, height, 32);
  composeImage = img_new(width, height, 32);
  terrainMask = img_new(width, height, 32);
  screenImage = img_new(width, height, 32);
  shieldLayer = img_new(width, height, 32);

  // The picture must exist before it becomes the screen, and the clear then acts on it.
  gfx_screen(screenImage);
  gfx_cls();
}

void ComposeScreen() {
  // Nothing clears composeImage here, so the sky goes first to cover the previous composition;
  // terrain goes last, over the rings.
  img_put(skyLayer, composeImage);
  img_put(shieldLayer, composeImage);
  img_put(terrainLayer, composeImage);
  img_put(composeImage, screenImage);
}
