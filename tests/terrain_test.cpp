// Stage generation invariants and the ground probe.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "game/state.h"
#include "game/terrain.h"
#include "game/world.h"
#include "platform/gfx.h"
#include "tests/support/game_fixture.h"
#include "tests/support/whole_game.h"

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

// ---- One stage pinned pixel for pixel ----

// FNV-1a over a picture's pixels.
static uint64_t Checksum(PictureHandle picture) {
  uint64_t hash = 14695981039346656037ull;
  for (uint32_t pixel : gfx_picture(picture)->pixels) {
    for (int shift = 0; shift < 32; shift += 8) hash = (hash ^ ((pixel >> shift) & 255)) * 1099511628211ull;
  }
  return hash;
}

// A baseline JPEG of a smooth pattern; with `blackSquares`, squares of pure
// black on a 64-pixel grid (they decode to pure black, which the clear colour
// makes transparent on the terrain layer).
static std::string PatternJpeg(int width, int height, bool blackSquares) {
  std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      unsigned char* c = &rgb[(static_cast<size_t>(y) * width + x) * 3];
      const bool black = blackSquares && x % 64 < 16 && y % 64 < 16;
      c[0] = black ? 0 : static_cast<unsigned char>(40 + (x * 3 + y) % 200);
      c[1] = black ? 0 : static_cast<unsigned char>(60 + (x ^ y) % 150);
      c[2] = black ? 0 : static_cast<unsigned char>(30 + y % 220);
    }
  }
  tjhandle tj = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  tjCompress2(tj, rgb.data(), width, 0, height, TJPF_RGB, &jpeg, &size, TJSAMP_420, 90, 0);
  std::string bytes(reinterpret_cast<const char*>(jpeg), size);
  tjFree(jpeg);
  tjDestroy(tj);
  return bytes;
}

struct PinnedStage {
  const char* name;
  bool builtPictures;  // the game's own pictures, else smaller ones stretched
  uint32_t rndState;   // the generator before the build
  uint32_t rndAfter;   // and after it
  float terrainTop;
  uint64_t mask, layer, sky, screen;
};

class GenerateTerrainPinned : public ::testing::TestWithParam<PinnedStage> {};

// Faster picture code must give exactly these stages.
TEST_P(GenerateTerrainPinned, GivesTheSamePixels) {
  const PinnedStage c = GetParam();
  RunOnBattlefield([&c] {
    const std::string sky = c.builtPictures ? BuiltFile("Data/sky2.jpg") : PatternJpeg(800, 450, false);
    const std::string dirt = c.builtPictures ? BuiltFile("Data/Dirt.jpg") : PatternJpeg(640, 480, true);
    ASSERT_FALSE(sky.empty() || dirt.empty());
    std::ofstream("Data/sky2.jpg", std::ios::binary) << sky;
    std::ofstream("Data/Dirt.jpg", std::ios::binary) << dirt;
    sys_set_rnd_state(c.rndState);

    GenerateTerrain();

    char seen[200];
    std::snprintf(seen, sizeof seen, "rnd 0x%06X top %.9g mask 0x%016llX layer 0x%016llX sky 0x%016llX screen 0x%016llX",
                  sys_rnd_state(), static_cast<double>(terrainTop), static_cast<unsigned long long>(Checksum(terrainMask)),
                  static_cast<unsigned long long>(Checksum(terrainLayer)),
                  static_cast<unsigned long long>(Checksum(skyLayer)), static_cast<unsigned long long>(Checksum(screenImage)));
    SCOPED_TRACE(seen);
    EXPECT_EQ(sys_rnd_state(), c.rndAfter);
    EXPECT_EQ(terrainTop, c.terrainTop);
    EXPECT_EQ(Checksum(terrainMask), c.mask);
    EXPECT_EQ(Checksum(terrainLayer), c.layer);
    EXPECT_EQ(Checksum(skyLayer), c.sky);
    EXPECT_EQ(Checksum(screenImage), c.screen);
  });
}

INSTANTIATE_TEST_SUITE_P(
    Stages, GenerateTerrainPinned,
    ::testing::Values(PinnedStage{"BuiltPictures", true, 0x123456u, 0xCBEE7Au, 454.74469f, 0xE5EDC430C1A63025ull,
                                  0x357890F59FDA7A2Aull, 0x806A3D6D95847858ull, 0x8739E7C3134C599Cull},
                      PinnedStage{"StretchedPictures", false, 0xABCDEFu, 0x2A19E3u, 446.771393f, 0xD6E1EF8FBB7C4405ull,
                                  0xC26E66FD1F7E972Bull, 0x4065345E4CE286D2ull, 0x921A73C79CAEC5DAull}),
    [](const ::testing::TestParamInfo<PinnedStage>& info) { return std::string(info.param.name); });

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
