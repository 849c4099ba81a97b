// DrawShields ring counts, centre, colours and the clear at turnState 4;
// MeltDirt's two squares.
#include "game/shields.h"

#include <gtest/gtest.h>

#include "game/melt.h"
#include "game/state.h"
#include "tests/support/battlefield.h"
#include "tests/support/game_fixture.h"
#include "tests/support/screen_text.h"

namespace {

// Counts the rings by walking right from the centre along its row: ring k
// passes through (cx + 30 + k, cy).
int RingsRightOf(int cx, int cy, uint32_t colour) {
  int n = 0;
  while (PixelAt(shieldLayer, cx + 31 + n, cy) == colour) ++n;
  return n;
}

class Shields : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeBattlefield();
    player1.x = 300;
    player1.y = 500;
    player2.x = 1300;
    player2.y = 600;
    turnState = TURN_PLAYER1;
  }
};

TEST_F(Shields, RingCountsFollowTheShield) {
  struct Case {
    int32_t shield;
    int rings1, rings2;
  };
  const Case cases[] = {{100, 12, 10}, {75, 9, 7}, {65, 8, 6}, {50, 7, 5}, {40, 6, 4}, {30, 5, 3},
                        {25, 4, 2},    {15, 3, 1}, {5, 2, 0},  {0, 0, 0},  {-5, 0, 0}};
  for (const Case& c : cases) {
    player1.shield = c.shield;
    player2.shield = c.shield;
    DrawShields();
    EXPECT_EQ(RingsRightOf(305, 502, PLAYER1_RING_COLOUR), c.rings1) << c.shield;
    EXPECT_EQ(RingsRightOf(1305, 602, PLAYER2_RING_COLOUR), c.rings2) << c.shield;
  }
  EXPECT_EQ(gfx_dest(), screenImage);
}

TEST_F(Shields, RingsAreCentredOnTheTankAndSeeThroughElsewhere) {
  player1.shield = 100;
  player2.shield = 100;
  DrawShields();
  // Outermost rings: 42 for player 1, 40 for player 2, in all four directions.
  for (int d : {-42, 42}) {
    EXPECT_EQ(PixelAt(shieldLayer, 305 + d, 502), PLAYER1_RING_COLOUR);
    EXPECT_EQ(PixelAt(shieldLayer, 305, 502 + d), PLAYER1_RING_COLOUR);
  }
  EXPECT_EQ(PixelAt(shieldLayer, 305 - 43, 502), TEST_CLEAR);
  EXPECT_EQ(PixelAt(shieldLayer, 1305, 602 - 40), PLAYER2_RING_COLOUR);
  EXPECT_EQ(PixelAt(shieldLayer, 1305, 602), TEST_CLEAR);  // inside the band
  EXPECT_EQ(PixelAt(shieldLayer, 1305, 602 - 30), TEST_CLEAR);
}

TEST_F(Shields, DestroyedPlayerOneClearsAllRings) {
  player1.shield = 100;
  player2.shield = 100;
  turnState = PLAYER2_DESTROYED;
  DrawShields();
  EXPECT_EQ(RingsRightOf(1305, 602, PLAYER2_RING_COLOUR), 10);
  turnState = PLAYER1_DESTROYED;
  DrawShields();
  EXPECT_EQ(RingsRightOf(305, 502, PLAYER1_RING_COLOUR), 0);
  EXPECT_EQ(RingsRightOf(1305, 602, PLAYER2_RING_COLOUR), 0);
}

TEST_F(Shields, ClippedRingsAtTheEdge) {
  player1.x = 0;
  player1.y = 0;
  player1.shield = 100;
  DrawShields();
  EXPECT_EQ(RingsRightOf(5, 2, PLAYER1_RING_COLOUR), 12);
}

// ---- Dirt melter ----

class Melt : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeBattlefield();
    FillRect(terrainMask, 0, 0, 1919, 1079, TEST_GROUND);
    FillRect(terrainLayer, 0, 0, 1919, 1079, 0xFF804020u);
    player1.x = 500;
    player1.y = 600;
    player2.x = 1400;
    player2.y = 700;
  }
  TempGameFolder folder_;  // no sound files
};

// Air on both pictures inside [x1, x2] x [y1, y2], ground just outside it.
void ExpectSquare(int x1, int y1, int x2, int y2) {
  for (PictureHandle p : {terrainMask, terrainLayer}) {
    EXPECT_EQ(PixelAt(p, x1, y1), TEST_CLEAR);
    EXPECT_EQ(PixelAt(p, x2, y2), TEST_CLEAR);
    EXPECT_EQ(PixelAt(p, x1, y2), TEST_CLEAR);
    EXPECT_NE(PixelAt(p, x1 - 1, y1), TEST_CLEAR);
    EXPECT_NE(PixelAt(p, x2 + 1, y1), TEST_CLEAR);
    EXPECT_NE(PixelAt(p, x1, y1 - 1), TEST_CLEAR);
    EXPECT_NE(PixelAt(p, x1, y2 + 1), TEST_CLEAR);
  }
}

// With no sound files the "SP" cue reports its file on screenImage, the
// destination the melter leaves before the sound starts.
constexpr const char* SP_MISSING = "ERROR WITH FILE:Sounds\\SP.sfx";

TEST_F(Melt, SquaresLieTowardTheOpponentAndUpward) {
  MeltDirt(1);
  ExpectSquare(500, 500, 600, 600);
  EXPECT_EQ(gfx_dest(), screenImage);
  EXPECT_EQ(screen_row_text(screenImage, 1), SP_MISSING);
  MeltDirt(2);
  ExpectSquare(1300, 600, 1400, 700);
  EXPECT_EQ(PixelAt(terrainMask, 1350, 701), TEST_GROUND);  // under the tank's top edge
}

TEST_F(Melt, OtherPlayerNumbersDrawNothing) {
  MeltDirt(3);
  EXPECT_EQ(screen_row_text(screenImage, 1), SP_MISSING);  // the sound still plays
  MeltDirt(0);
  EXPECT_EQ(PixelAt(terrainMask, 550, 550), TEST_GROUND);
  EXPECT_EQ(PixelAt(terrainMask, 1350, 650), TEST_GROUND);
  EXPECT_EQ(gfx_dest(), screenImage);
}

}  // namespace
