// Placing, settling and drawing the tanks.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/state.h"
#include "game/tanks.h"
#include "game/world.h"
#include "platform/gfx.h"
#include "tests/support/game_fixture.h"

// Checks where PlaceTanks, SettleTanks and DrawTanks put the tanks, by exact columns, rows and
// pixels. The tests work on the game's globals: they set the players' fields and turnState, draw
// ground in the key colour into terrainMask and make it the source before settling. What the calls
// leave in those globals and in the picture is then compared. The last test draws on the 16-colour
// page instead of the battle picture.
TEST(PlaceTanks, TheGeneratorsExtremes) {
  RunOnBattlefield([] {
    // Values 0 and the largest below 1, for each tank's own draw.
    struct Case { uint32_t value; int16_t x1, x2; };
    for (Case c : {Case{0, 1, 960}, Case{0xFFFFFF, 768, 1727}}) {
      RndSetNext(c.value);
      PlaceTanks();
      EXPECT_EQ(player1.x, c.x1);
      sys_set_rnd_state(RndPrevious(RndPrevious(c.value)));
      PlaceTanks();
      EXPECT_EQ(player2.x, c.x2);
      EXPECT_EQ(sys_rnd_state(), c.value);  // exactly two values taken
    }
  });
}

// One drop for each tank, both measured from base row 100 with a fall limit of 10.
struct FallCase {
  int groundRow1;  // first ground row under each tank
  int groundRow2;
  float turnAfter;
};

class SettleFall : public ::testing::TestWithParam<FallCase> {};

TEST_P(SettleFall, DropBeyondTheLimitDestroys) {
  const FallCase c = GetParam();
  RunOnBattlefield([c] {
    gfx_set_dest(terrainMask);
    gfx_cls();
    gfx_line(200, c.groundRow1, 220, 1079, keyColour, LINE_FILLED_BOX);
    gfx_line(1200, c.groundRow2, 1220, 1079, keyColour, LINE_FILLED_BOX);
    gfx_set_source(terrainMask);
    player1.x = 200;
    player2.x = 1200;
    // A base row that is already set makes this a later settle, so the drop counts against the
    // limit.
    player1.baseY = player2.baseY = 100;
    player1.fallLimit = player2.fallLimit = 10;
    turnState = TURN_PLAYER1;
    SettleTanks();
    // Ground at 117 puts the tank at 110, a drop of 10. Ground at 50 lies above the base, so the
    // result is 100 - 7 = 93.
    EXPECT_EQ(player1.y, std::max(c.groundRow1, 100) - 7);  // ground at the base row: 7 above it
    EXPECT_EQ(player2.y, c.groundRow2 - 7);
    EXPECT_EQ(turnState, c.turnAfter);
    EXPECT_EQ(player1.baseY, 100);
  });
}

INSTANTIATE_TEST_SUITE_P(Drops, SettleFall,
                         ::testing::Values(FallCase{117, 107, TURN_PLAYER1},        // 10: survives
                                           FallCase{118, 107, PLAYER1_DESTROYED},   // 11: destroyed
                                           FallCase{107, 118, PLAYER2_DESTROYED},
                                           FallCase{118, 118, PLAYER2_DESTROYED},   // both: player 1 wins
                                           FallCase{50, 107, TURN_PLAYER1}));       // ground above the base

// The first settle only records where the tanks land: player 2 drops to 1074 despite the limit of
// 10 and survives. The second measures from that base, so player 1's drop of 1074 - 493 = 581
// destroys it.
TEST(SettleTanks, FirstSettleTakesTheBaseAndAnEmptyColumnDestroysLater) {
  RunOnBattlefield([] {
    gfx_set_dest(terrainMask);
    gfx_line(200, 500, 220, 1079, keyColour, LINE_FILLED_BOX);
    gfx_set_source(terrainMask);
    player1.x = 200;
    player2.x = 1200;  // no ground at all
    player1.fallLimit = player2.fallLimit = 10;
    turnState = TURN_PLAYER1;
    SettleTanks();
    EXPECT_EQ(player1.y, 493);
    EXPECT_EQ(player1.baseY, 493);
    EXPECT_EQ(player2.y, 1074);
    EXPECT_EQ(player2.baseY, 1074);
    EXPECT_EQ(turnState, TURN_PLAYER1);
    // Ground dug away under player 1.
    gfx_set_dest(terrainMask);
    // Clears the ground only; terrainMask is still the source from the first settle.
    gfx_cls();
    SettleTanks();
    EXPECT_EQ(player1.y, 1074);
    EXPECT_EQ(turnState, PLAYER1_DESTROYED);
  });
}

// The game loop's colours; player 1 at (100, 200), player 2 at (300, 200).
static void PutTanks() {
  // These give 0xFFFF0000 for player 1 and 0xFF9600C8 for player 2 (150 = 0x96, 200 = 0xC8).
  player1.red = 255;
  player2.red = 150;
  player2.blue = 200;
  player1.x = 100;
  player1.y = 200;
  player2.x = 300;
  player2.y = 200;
}

TEST(DrawTanks, OnTheBattlePicture) {
  RunOnBattlefield([] {
    PutTanks();
    gfx_set_dest(screenImage);
    gfx_line(0, 0, 1919, 1079, 0xFF123456u, LINE_FILLED_BOX);
    // A destination other than the screen, so the check after the call shows that DrawTanks
    // selects screenImage itself.
    gfx_set_dest(terrainMask);
    DrawTanks();
    EXPECT_EQ(gfx_dest(), screenImage);
    const uint32_t red = 0xFFFF0000u, purple = 0xFF9600C8u, back = 0xFF123456u;
    struct Check { int x, y; uint32_t colour; };
    // Row 202 tells the two shapes apart: player 1 is coloured at its right end (110) and not at
    // 100, player 2 at its left end (300) and not at 310.
    for (Check k : {Check{100, 205, red}, Check{110, 207, red}, Check{105, 206, red}, Check{105, 204, red},
                    Check{105, 203, red}, Check{110, 202, red}, Check{100, 202, back}, Check{105, 209, back},
                    Check{100, 200, back}, Check{300, 202, purple}, Check{310, 202, back},
                    Check{305, 206, purple}, Check{305, 204, purple}}) {
      EXPECT_EQ(PixelAt(screenImage, k.x, k.y), k.colour) << k.x << "," << k.y;
    }
  });
}

TEST(DrawTanks, OnTheSixteenColourPage) {
  TempGameFolder folder;
  RunHeadless([] {
    ResetState();  // screenImage is 0: the visible page
    PutTanks();
    // From here the page holds palette indexes, so the checks expect 4 and 5 instead of the
    // players' red and blue values.
    gfx_screen(SCREEN_MODE_VGA16);
    gfx_line(0, 0, 639, 479, 7, LINE_FILLED_BOX);
    DrawTanks();
    EXPECT_EQ(PixelAt(0, 105, 206), 4u);
    EXPECT_EQ(PixelAt(0, 305, 206), 5u);
    // The box spans columns 100 to 110, so 111 keeps the 7 painted before. On the battle picture
    // this same point keeps the background.
    EXPECT_EQ(PixelAt(0, 105, 209), 0u);  // the cleared 11 x 11 box
    EXPECT_EQ(PixelAt(0, 111, 209), 7u);
  });
}
