// World set-up and the composition of the layers.
#include <gtest/gtest.h>

#include <cstring>

#include "game/state.h"
#include "game/world.h"
#include "platform/gfx.h"
#include "tests/support/game_fixture.h"

// Checks the state that world set-up leaves behind, then how ComposeScreen merges the sky, shield
// and terrain layers into the screen picture. Both tests run their body as a lambda inside
// RunOnBattlefield and share the global layer handles and the current gfx source and destination.
// Uniform compares every pixel of a picture with one value and dereferences the lookup directly,
// so its handle must name an existing picture.
static bool Uniform(PictureHandle handle, uint32_t value) {
  const Picture* picture = gfx_picture(handle);
  for (uint32_t pixel : picture->pixels) {
    if (pixel != value) return false;
  }
  return true;
}

TEST(InitWorld, ConstantsPicturesAndScreen) {
  RunOnBattlefield([] {
    EXPECT_EQ(gravity, 0.02f);
    EXPECT_EQ(bonusFactor, 1.06f);
    // 1.06 has no exact binary form; widening a float to double loses nothing, so this pins the
    // exact single-precision value.
    EXPECT_EQ(static_cast<double>(bonusFactor), 1.059999942779541015625);
    EXPECT_EQ(screenWidth, 1920);
    EXPECT_EQ(screenHeight, 1080);
    EXPECT_EQ(terrainColours.keyRed, 0);
    EXPECT_EQ(terrainColours.keyGreen, 80);
    EXPECT_EQ(terrainColours.keyBlue, 0);

    const PictureHandle handles[6] = {skyLayer, terrainLayer, composeImage, terrainMask, screenImage, shieldLayer};
    for (int i = 0; i < 6; ++i) {
      // ASSERT returns from the lambda on a null picture, before the size checks dereference it.
      ASSERT_NE(gfx_picture(handles[i]), nullptr);
      EXPECT_EQ(gfx_picture(handles[i])->width, 1920);
      EXPECT_EQ(gfx_picture(handles[i])->height, 1080);
      // Compares each pair once; two layers sharing a picture would overwrite each other's
      // drawing.
      for (int j = 0; j < i; ++j) EXPECT_NE(handles[i], handles[j]);
    }
    EXPECT_EQ(gfx_screen_handle(), screenImage);
    EXPECT_EQ(gfx_dest(), screenImage);
    EXPECT_EQ(gfx_source(), screenImage);
    EXPECT_TRUE(Uniform(screenImage, 0xFF000000u));
    for (PictureHandle layer : {skyLayer, terrainLayer, composeImage, terrainMask, shieldLayer}) {
      EXPECT_TRUE(Uniform(layer, 0));
    }
    // Nothing drawn on the layers yet: a composition changes nothing.
    ComposeScreen();
    EXPECT_TRUE(Uniform(screenImage, 0xFF000000u));
  });
}

TEST(ComposeScreen, StacksSkyRingsTerrainAndReplacesTheScreen) {
  RunOnBattlefield([] {
    const uint32_t sky = 0xFF0000FFu, ring = 0xFFFFFFFFu, dirt = 0xFF804000u, black = 0xFF000000u;
    gfx_set_dest(skyLayer);
    gfx_line(0, 0, 1919, 1079, sky, LINE_FILLED_BOX);
    gfx_set_dest(shieldLayer);
    gfx_line(10, 0, 30, 0, ring);  // crosses the ground at x 20..30
    gfx_set_dest(terrainLayer);
    gfx_line(20, 0, 40, 0, dirt);
    gfx_line(50, 0, 50, 0, black);  // drawn after any clear colour: opaque
    gfx_set_dest(screenImage);
    gfx_line(100, 100, 110, 110, 0xFFFF0000u, LINE_FILLED_BOX);  // a tank mark
    // Neither handle is the screen, which set-up selects for both, so the last two checks show
    // that ComposeScreen restores the caller's choice.
    gfx_set_dest(terrainMask);
    gfx_set_source(shieldLayer);

    ComposeScreen();

    EXPECT_EQ(PixelAt(screenImage, 5, 0), sky);
    EXPECT_EQ(PixelAt(screenImage, 15, 0), ring);
    EXPECT_EQ(PixelAt(screenImage, 25, 0), dirt);  // the ring is hidden by the ground
    EXPECT_EQ(PixelAt(screenImage, 35, 0), dirt);
    EXPECT_EQ(PixelAt(screenImage, 50, 0), black);
    EXPECT_EQ(PixelAt(screenImage, 105, 105), sky);  // the mark is gone
    EXPECT_EQ(gfx_dest(), terrainMask);
    EXPECT_EQ(gfx_source(), shieldLayer);
  });
}
