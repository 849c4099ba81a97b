// Stage generation invariants and the ground probe.
#include <gtest/gtest.h>

#include "game/state.h"
#include "game/terrain.h"
#include "game/world.h"
#include "platform/gfx.h"
#include "tests/support/game_fixture.h"

// The first ground row of a mask column, or 1080 when it has none.
static int FirstGround(int x) {
  for (int y = 0; y < 1080; ++y) {
    if (PixelAt(terrainMask, x, y) == keyColour) return y;
  }
  return 1080;
}

TEST(GenerateTerrain, StageInvariantsForManySeeds) {
  RunOnBattlefield([] {  // no stage pictures: the layers keep their cleared colours
    for (uint32_t seed : {0u, 1u, 77u, 4242u, 99999u, 1234567u, 8388608u, 16777215u}) {
      SCOPED_TRACE(seed);
      // Rings of an earlier round must go.
      gfx_set_dest(shieldLayer);
      gfx_line(0, 0, 100, 100, 0xFFFFFFFFu);
      gfx_set_source(composeImage);
      sys_set_rnd_state(seed);

      GenerateTerrain();

      EXPECT_EQ(RndDrawsBetween(seed, sys_rnd_state()), 5764);
      EXPECT_EQ(gfx_dest(), terrainLayer);
      EXPECT_EQ(gfx_source(), composeImage);
      const Picture* shield = gfx_picture(shieldLayer);
      bool shieldEmpty = true;
      for (uint32_t pixel : shield->pixels) shieldEmpty &= pixel == 0;
      EXPECT_TRUE(shieldEmpty);

      // The band is filled unless the last column climbs steeply (see below).
      const int lastTop = FirstGround(1919);
      const bool banded = PixelAt(terrainLayer, 1919, lastTop + 15) == keyColour;
      int failures = 0;
      for (int x = 0; x < 1920 && failures < 3; ++x) {
        const int top = FirstGround(x);
        bool ok = top < 1080 && top >= terrainTop;
        // The mask: air opaque black above, ground all the way down.
        for (int y = 0; y < 1080 && ok; ++y) {
          ok = PixelAt(terrainMask, x, y) == (y < top ? 0xFF000000u : keyColour);
        }
        // The visible terrain: transparent air, then the key colour band.
        for (int y = 0; y < top && ok; ++y) ok = PixelAt(terrainLayer, x, y) == 0;
        const int bandEnd = banded ? top + 30 : top;
        for (int y = top; y <= bandEnd && ok; ++y) ok = PixelAt(terrainLayer, x, y) == keyColour;
        if (!ok) {
          ++failures;
          ADD_FAILURE() << "column " << x << " top " << top << " terrainTop " << terrainTop;
        }
      }
      // The screen shows the layers stacked.
      EXPECT_EQ(PixelAt(screenImage, 960, FirstGround(960)), keyColour);
      EXPECT_EQ(PixelAt(screenImage, 960, 0), PixelAt(skyLayer, 960, 0));
    }
  });
}

TEST(GenerateTerrain, StartHeightFromTheFirstRandomValue) {
  RunOnBattlefield([] {
    // Random value 0: start height 100; every later column is at most a few
    // rows off it in the first columns, and terrainTop is below 100.
    RndSetNext(0);
    GenerateTerrain();
    EXPECT_LE(terrainTop, 99);
    EXPECT_NEAR(FirstGround(0), 100, 1);
  });
}

struct ProbeCase {
  float y;
  int groundRow;        // -1: no ground in the column
  uint32_t groundColour;
  float expected;
};

class FindGroundProbe : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(FindGroundProbe, AnswersGroundRowMinusSeven) {
  const ProbeCase c = GetParam();
  RunOnBattlefield([c] {
    gfx_set_dest(terrainMask);
    gfx_cls();
    // Written straight into the picture: a drawn colour with alpha below 255 would blend.
    Picture* mask = gfx_picture(terrainMask);
    if (c.groundRow >= 0) {
      for (int y = c.groundRow; y < 1080; ++y) mask->pixels[static_cast<std::size_t>(y) * 1920 + 300] = c.groundColour;
    }
    gfx_set_source(terrainMask);
    EXPECT_EQ(FindGround(300, c.y), c.expected);
    // Columns outside the picture never count as ground.
    EXPECT_EQ(FindGround(-1, 0), 1074);
    EXPECT_EQ(FindGround(1920, 0), 1074);
  });
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindGroundProbe,
    ::testing::Values(ProbeCase{0, -1, 0, 1074}, ProbeCase{500, -1, 0, 1074}, ProbeCase{1080, -1, 0, 1074},
                      ProbeCase{1100, -1, 0, 1093}, ProbeCase{0, 600, keyColour, 593},
                      ProbeCase{600, 600, keyColour, 593}, ProbeCase{700, 600, keyColour, 693},
                      ProbeCase{-20, 0, keyColour, -7}, ProbeCase{0, 600, 0xFE005000u, 1074}));

TEST(FindGround, ReadsTheCurrentSource) {
  RunOnBattlefield([] {
    gfx_set_dest(terrainMask);
    gfx_line(40, 200, 40, 1079, keyColour);
    gfx_set_source(screenImage);
    EXPECT_EQ(FindGround(40, 0), 1074);
    gfx_set_source(terrainMask);
    EXPECT_EQ(FindGround(40, 0), 193);
  });
}
