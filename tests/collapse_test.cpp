// CollapseTerrain on small column fixtures: blocks over gaps, the second-block
// rule, blocks that reach terrainTop, rows below the picture, the carpet
// windows, and the destination and source the routine leaves.
#include "game/collapse.h"

#include <gtest/gtest.h>

#include "game/state.h"
#include "tests/support/battlefield.h"

namespace {

constexpr int COLUMN = 500;

// A layer colour that tells each block pixel apart by its row.
uint32_t Texture(int row) { return 0xFF000000u | static_cast<uint32_t>(0x100000 + row * 7); }

// Ground on the mask and textured pixels on the layer for rows [top, bottom].
void PutBlock(int x, int top, int bottom) {
  for (int y = top; y <= bottom; ++y) {
    SetPixel(terrainMask, x, y, TEST_GROUND);
    SetPixel(terrainLayer, x, y, Texture(y));
  }
}

class Collapse : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeBattlefield();
    terrainTop = 100;
    blastRadius = 25;
    shotCount = 1;
    turnState = TURN_PLAYER1;
    shots[1].weapon = WEAPON_NORMAL_SHELL;
    shots[1].x = COLUMN + 0.75;  // impact column 500
    shots[1].y = 300.5;          // impact row 300: the scan starts at row 327
  }
};

// The block's pixels land in order from `bottom` upward; `from` is its old bottom.
void ExpectMoved(int x, int from, int bottom, int length) {
  for (int i = 0; i < length; ++i) {
    EXPECT_EQ(PixelAt(terrainMask, x, bottom - i), TEST_GROUND) << "row " << bottom - i;
    EXPECT_EQ(PixelAt(terrainLayer, x, bottom - i), Texture(from - i)) << "row " << bottom - i;
  }
}

void ExpectVacated(int x, int top, int bottom) {
  for (int y = top; y <= bottom; ++y) {
    EXPECT_EQ(PixelAt(terrainMask, x, y), TEST_OPAQUE_BLACK) << "row " << y;
    EXPECT_EQ(PixelAt(terrainLayer, x, y), TEST_CLEAR) << "row " << y;
  }
}

TEST_F(Collapse, BlockFallsOntoTheGapBottomWithItsColoursInOrder) {
  PutBlock(COLUMN, 288, 307);   // 20 rows over the gap 308 to 327
  PutBlock(COLUMN, 328, 1079);  // ground below the first scanned row
  // A pure black (transparent) texture pixel comes back transparent black.
  SetPixel(terrainLayer, COLUMN, 300, TEST_CLEAR);
  CollapseTerrain();
  for (int i = 0; i < 20; ++i) {
    int row = 327 - i, old = 307 - i;
    EXPECT_EQ(PixelAt(terrainMask, COLUMN, row), TEST_GROUND);
    EXPECT_EQ(PixelAt(terrainLayer, COLUMN, row), old == 300 ? TEST_CLEAR : Texture(old)) << row;
  }
  ExpectVacated(COLUMN, 287, 307);  // the old rows and the block-top row
  EXPECT_EQ(PixelAt(terrainLayer, COLUMN, 328), Texture(328));
  EXPECT_EQ(PixelAt(terrainMask, COLUMN + 1, 300), TEST_CLEAR);  // untouched air
  EXPECT_EQ(gfx_dest(), screenImage);
  EXPECT_EQ(gfx_source(), terrainMask);
}

TEST_F(Collapse, SecondBlockDropsOnlyOntoTheRowAboveTheBlockTop) {
  PutBlock(COLUMN, 288, 307);  // lower block, gap 308 to 327
  PutBlock(COLUMN, 248, 267);  // upper block, gap 268 to 287
  CollapseTerrain();
  ExpectMoved(COLUMN, 307, 327, 20);
  // The upper block lands on row 286: 19 rows down, 21 rows above the lower one.
  ExpectMoved(COLUMN, 267, 286, 20);
  ExpectVacated(COLUMN, 247, 266);
  EXPECT_EQ(PixelAt(terrainMask, COLUMN, 287), TEST_OPAQUE_BLACK);
}

TEST_F(Collapse, BlockOneRowAboveAMovedBlockStays) {
  PutBlock(COLUMN, 288, 307);
  PutBlock(COLUMN, 267, 286);  // one air row (287) between the blocks
  CollapseTerrain();
  ExpectMoved(COLUMN, 307, 327, 20);
  EXPECT_EQ(PixelAt(terrainMask, COLUMN, 287), TEST_OPAQUE_BLACK);
  for (int y = 267; y <= 286; ++y) EXPECT_EQ(PixelAt(terrainLayer, COLUMN, y), Texture(y));
}

TEST_F(Collapse, BlockReachingTerrainTopAndOpenCratersStay) {
  PutBlock(COLUMN, 100, 307);       // up to terrainTop: no air row above it
  PutBlock(COLUMN + 1, 90, 307);    // beyond terrainTop
  PutBlock(COLUMN + 2, 100, 1079);  // solid ground all the way
  CollapseTerrain();                // the other columns are open to the sky
  for (int x = COLUMN; x <= COLUMN + 2; ++x) {
    EXPECT_EQ(PixelAt(terrainMask, x, 307), TEST_GROUND);
    EXPECT_EQ(PixelAt(terrainMask, x, 308), x == COLUMN + 2 ? TEST_GROUND : TEST_CLEAR);
    EXPECT_EQ(PixelAt(terrainLayer, x, 200), Texture(200));
  }
  // Nothing rewritten: the clear colour went to the mask, still the destination.
  EXPECT_EQ(gfx_dest(), screenImage);
}

TEST_F(Collapse, RowsBelowThePictureCountAsAir) {
  shots[1].y = 1070;            // the scan starts at row 1097
  PutBlock(COLUMN, 1000, 1079);  // 80 rows resting on the bottom edge
  CollapseTerrain();
  // The gap bottom is row 1097: 18 rows sink off the picture.
  ExpectMoved(COLUMN, 1079 - 18, 1079, 80 - 18);
  ExpectVacated(COLUMN, 999, 1017);
}

TEST_F(Collapse, RowAboveThePictureEndsABlockAtTheTopEdge) {
  terrainTop = -1;
  shots[1].y = 20;           // the scan starts at row 47
  PutBlock(COLUMN, 0, 19);   // the block reaches the top edge; row -1 is air
  CollapseTerrain();
  ExpectMoved(COLUMN, 19, 47, 20);
  ExpectVacated(COLUMN, 0, 27);
}

TEST_F(Collapse, NoRowScannedLeavesTheSourceAlone) {
  shots[1].y = 50;  // 50 + 25 + 2 is above terrainTop
  PutBlock(COLUMN, 110, 120);
  gfx_set_source(skyLayer);
  CollapseTerrain();
  EXPECT_EQ(gfx_source(), skyLayer);
  EXPECT_EQ(gfx_dest(), screenImage);
  EXPECT_EQ(PixelAt(terrainMask, COLUMN, 110), TEST_GROUND);
}

// Which columns a carpet bomb's window reaches: every column holds a block.
struct CarpetCase {
  int16_t weapon;
  float radius;
  float turn;
  int first, last;
};

TEST_F(Collapse, CarpetWindowShiftsAndWidens) {
  const CarpetCase cases[] = {
      {WEAPON_CARPET_BOMB, 25, TURN_PLAYER1, 474, 601},
      {WEAPON_CARPET_BOMB, 25, TURN_PLAYER2, 399, 526},
      {WEAPON_HEAVY_CARPET_BOMB, 35, TURN_PLAYER1, 464, 641},
      {WEAPON_NORMAL_SHELL, 25, TURN_PLAYER2, 474, 526},
  };
  for (const CarpetCase& k : cases) {
    SetUp();
    shots[1].weapon = k.weapon;
    blastRadius = k.radius;
    turnState = k.turn;
    shots[1].y = 300 - k.radius;  // the scan starts at row 302
    for (int x = 300; x <= 800; ++x) PutBlock(x, 200, 249);
    CollapseTerrain();
    int first = -1, last = -1;
    for (int x = 300; x <= 800; ++x) {
      if (PixelAt(terrainMask, x, 302) == TEST_GROUND) {
        if (first < 0) first = x;
        last = x;
      }
    }
    EXPECT_EQ(first, k.first) << k.weapon << " turn " << k.turn;
    EXPECT_EQ(last, k.last) << k.weapon << " turn " << k.turn;
  }
}

TEST_F(Collapse, MirvImpactsSeeEachOther) {
  // Two impacts over the same column: the first moves the block, the second
  // starts lower and moves it again onto its own gap bottom.
  shotCount = 2;
  shots[2].x = COLUMN;
  shots[2].y = 320;  // scan from row 347
  PutBlock(COLUMN, 288, 307);
  CollapseTerrain();
  ExpectMoved(COLUMN, 307, 347, 20);
  ExpectVacated(COLUMN, 327 - 20, 327);
}

}  // namespace
