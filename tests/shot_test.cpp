// Firing and the shell's flight step: the integer launch split, the order of
// a step's integration, the box put-back, the ground, ring and near-miss
// tests, the side and bottom edges with the computer's notices, the MIRV
// split and the order of its blasts, the carpet chain, SHIELD and DIRT MELTER.
#include <gtest/gtest.h>

#include <cmath>

#include "game/computer.h"
#include "game/fire.h"
#include "game/shell.h"
#include "game/shields.h"
#include "game/state.h"
#include "tests/support/battlefield.h"

namespace {

constexpr int32_t NO_SOUND_YET = -7;  // effectHandle before a step; PlaySound always replaces it

class Shot : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeBattlefield();
    gravity = 0.02f;
    wind = 0;
    turnState = TURN_PLAYER1;
    player1.x = 100;
    player1.y = 800;
    player2.x = 1800;
    player2.y = 800;
    player1.name = "Alice";
    player2.name = "Bob";
    UpdateComputerAim("INIT");
    effectHandle = NO_SOUND_YET;
  }

  // Shot 1 ready to fire from (x, y), as the aiming input leaves it.
  static void Aim(double x, double y, int16_t angle, int16_t velocity, int16_t weapon) {
    shots[1].x = x;
    shots[1].y = y;
    shots[1].angle = angle;
    shots[1].velocity = velocity;
    shots[1].weapon = weapon;
    shots[1].active = SHOT_FLYING;
    shotCount = 1;
  }
  // A shell at (x, y) with speeds, flying.
  static void Place(int n, double x, double y, double vx, double vy) {
    shots[n].x = x;
    shots[n].y = y;
    shots[n].vx = vx;
    shots[n].vy = vy;
    shots[n].active = SHOT_FLYING;
  }
  static bool SoundPlayed() { return effectHandle != NO_SOUND_YET; }
  // Player 2's shield up, its rings showing over the rectangle.
  static void Player2Rings(int x1, int y1, int x2, int y2) {
    player2.shield = SHIELD_STRENGTH;
    FillRect(screenImage, x1, y1, x2, y2, PLAYER2_RING_COLOUR);
    FillRect(shieldLayer, x1, y1, x2, y2, PLAYER2_RING_COLOUR);
  }
};

// ---- Launch ----

TEST_F(Shot, LaunchSplitsTheSpeedLinearly) {
  struct Case {
    int16_t angle, velocity;
    float turn;
    double vx, vy;
  };
  const Case cases[] = {
      {45, 50, TURN_PLAYER1, 4.5, -4.5}, {90, 50, TURN_PLAYER1, 0, -9},  {0, 50, TURN_PLAYER1, 9, 0},
      {-30, 50, TURN_PLAYER1, 12, 3},    {45, 50, TURN_PLAYER2, -4.5, -4.5},
      {30, 7, TURN_PLAYER1, 0.84, -0.42}, {120, 10, TURN_PLAYER1, -0.6, -2.4},
      {45, -50, TURN_PLAYER1, -4.5, 4.5}, {0, 0, TURN_PLAYER2, 0, 0},
  };
  gravity = 0;  // the one step leaves vy as launched
  for (const Case& c : cases) {
    // Ground everywhere: the first step hits, so the speeds stay as launched.
    FillRect(terrainMask, 0, 0, 1919, 1079, TEST_GROUND);
    turnState = c.turn;
    Aim(960, 540, c.angle, c.velocity, WEAPON_NORMAL_SHELL);
    FireShot();
    EXPECT_DOUBLE_EQ(shots[1].vx, c.vx) << c.angle << "/" << c.velocity;
    EXPECT_DOUBLE_EQ(shots[1].vy, c.vy) << c.angle << "/" << c.velocity;
    EXPECT_EQ(shots[1].x, 960 + c.vx);
    EXPECT_EQ(shots[1].active, SHOT_HIT);
    EXPECT_EQ(blastRadius, 25);
    EXPECT_EQ(turnState, c.turn);
  }
}

TEST_F(Shot, ShieldAndMelterLaunchNothing) {
  for (int16_t weapon : {WEAPON_SHIELD, WEAPON_DIRT_MELTER}) {
    for (float turn : {TURN_PLAYER1, TURN_PLAYER2}) {
      FillRect(terrainMask, 0, 0, 1919, 1079, TEST_GROUND);
      turnState = turn;
      player1.shield = 37;
      player2.shield = 37;
      blastRadius = 7;
      Aim(500, 500, 45, 50, weapon);
      FireShot();
      EXPECT_EQ(shots[1].x, 500);
      EXPECT_EQ(shots[1].y, 500);
      EXPECT_EQ(shots[1].active, SHOT_FLYING);
      EXPECT_EQ(blastRadius, 7);
      const int32_t mine = turn == TURN_PLAYER1 ? player1.shield : player2.shield;
      const int32_t theirs = turn == TURN_PLAYER1 ? player2.shield : player1.shield;
      EXPECT_EQ(mine, weapon == WEAPON_SHIELD ? SHIELD_STRENGTH : 37);
      EXPECT_EQ(theirs, 37);
    }
  }
}

TEST_F(Shot, ShellThatLeavesTheFieldMakesNoBlastNorChain) {
  blastRadius = 7;
  Aim(1800, 700, 0, 32767, WEAPON_CARPET_BOMB);
  FireShot();
  EXPECT_EQ(shots[1].active, SHOT_IDLE);
  EXPECT_EQ(blastRadius, 7);
}

// ---- One step ----

TEST_F(Shot, StepIntegratesWindThenGravityAndPutsBackTheBox) {
  wind = 10;
  Place(1, 600, 500, 1, -1);
  shots[1].underColour = 0xFF112233u;
  FillRect(screenImage, 590, 490, 610, 510, 0xFF445566u);
  StepShell(1);
  const double vx = static_cast<double>(1.0L + 10.0L / 5000);
  const double vy = static_cast<double>(-1.0L + 0.02f);
  EXPECT_EQ(shots[1].vx, vx);
  EXPECT_EQ(shots[1].x, 600 + vx);
  EXPECT_EQ(shots[1].vy, vy);
  EXPECT_EQ(shots[1].y, 500 + vy);
  // Old box (600,500)-(601,501) in the saved colour, except where the new
  // box (601,499)-(602,500) covers it; the new saved colour is from under it.
  EXPECT_EQ(PixelAt(screenImage, 600, 500), 0xFF112233u);
  EXPECT_EQ(PixelAt(screenImage, 600, 501), 0xFF112233u);
  EXPECT_EQ(PixelAt(screenImage, 601, 501), 0xFF112233u);
  for (int y : {499, 500})
    for (int x : {601, 602}) EXPECT_EQ(PixelAt(screenImage, x, y), SHELL_COLOUR);
  EXPECT_EQ(shots[1].underColour, 0xFF445566u);
  EXPECT_FALSE(SoundPlayed());
}

TEST_F(Shot, StepOfAShellNotFlyingDoesNothing) {
  for (int16_t state : {SHOT_IDLE, SHOT_HIT}) {
    Place(2, 600, 500, 1, 1);
    shots[2].active = state;
    StepShell(2);
    EXPECT_EQ(shots[2].x, 600);
    EXPECT_EQ(shots[2].vy, 1);
    EXPECT_EQ(PixelAt(screenImage, 600, 500), TEST_OPAQUE_BLACK);
  }
}

TEST_F(Shot, GroundHitCorrectsTheComputerOnly) {
  struct Case {
    const char* name;
    float turn;
    double landingX;
    float bucket5;  // computerVelocities(5) after the hit under wind 10
  };
  player1.x = 300;
  const Case cases[] = {
      {"COMPUTER", TURN_PLAYER2, 400, 32}, {"computer12", TURN_PLAYER2, 200, 28},
      {"Computer", TURN_PLAYER2, 300, 30}, {"COMPUTE", TURN_PLAYER2, 400, 30},
      {"COMPUTER", TURN_PLAYER1, 400, 30},
  };
  for (const Case& c : cases) {
    UpdateComputerAim("INIT");
    wind = 10;
    player2.name = c.name;
    turnState = c.turn;
    FillRect(terrainMask, 0, 0, 1919, 1079, TEST_GROUND);
    Place(1, c.landingX - static_cast<double>(10.0L / 5000), 600, 0, 0);
    StepShell(1);
    EXPECT_EQ(shots[1].active, SHOT_HIT);
    EXPECT_EQ(computerVelocities[5], c.bucket5) << c.name;
    EXPECT_EQ(computerVelocities[4], 30);
  }
}

TEST_F(Shot, SideAndBottomEdges) {
  struct Case {
    double x, y, vx, vy;
    const char* name;
    float turn;
    int16_t active;
    float calmVelocity;  // computerVelocities(4) afterwards
  };
  gravity = 0;
  const Case cases[] = {
      {1921.5, 500, 1, 0, "COMPUTER", TURN_PLAYER2, SHOT_IDLE, 30},    // right: no notice
      {1921, 500, 1, 0, "COMPUTER", TURN_PLAYER2, SHOT_FLYING, 30},     // exactly at the margin
      {-1.5, 500, -1, 0, "COMPUTER", TURN_PLAYER2, SHOT_IDLE, 25},      // left: notice
      {-1, 500, -1, 0, "COMPUTER", TURN_PLAYER2, SHOT_FLYING, 30},
      {-1.5, 500, -1, 0, "COMPUTER", TURN_PLAYER1, SHOT_IDLE, 30},      // player 1's shell
      {-1.5, 500, -1, 0, "Bob", TURN_PLAYER2, SHOT_IDLE, 30},
      {500, -400, 0, -1, "Bob", TURN_PLAYER1, SHOT_FLYING, 30},         // above the top flies on
      {500, 1081.5, 0, 1, "Bob", TURN_PLAYER1, SHOT_IDLE, 30},          // below the bottom, falling
      {500, 1083, 0, -1, "Bob", TURN_PLAYER1, SHOT_FLYING, 30},         // below, but rising
  };
  for (const Case& c : cases) {
    UpdateComputerAim("INIT");
    player2.name = c.name;
    turnState = c.turn;
    Place(1, c.x, c.y, c.vx, c.vy);
    StepShell(1);
    EXPECT_EQ(shots[1].active, c.active) << c.x << "," << c.y;
    EXPECT_EQ(computerVelocities[4], c.calmVelocity) << c.x << "," << c.y;
  }
}

TEST_F(Shot, ShellThroughAHoleToTheBottomEndsItsFlight) {
  FillRect(terrainMask, 0, 900, 1919, 1079, TEST_GROUND);
  FillRect(terrainMask, 480, 900, 520, 1079, TEST_OPAQUE_BLACK);
  blastRadius = 7;
  Aim(500, 850, 90, 0, WEAPON_NORMAL_SHELL);
  FireShot();
  EXPECT_EQ(shots[1].active, SHOT_IDLE);
  EXPECT_GT(shots[1].y, 1080);
  EXPECT_EQ(blastRadius, 7);
  EXPECT_EQ(PixelAt(terrainMask, 470, 900), TEST_GROUND);
}

TEST_F(Shot, NearMissBoxIsStrict) {
  struct Case {
    float turn;
    double x, y;
    bool whizz;
  };
  gravity = 0;
  player1.x = 300;
  player1.y = 700;
  player2.x = 1000;
  player2.y = 800;
  const Case cases[] = {
      {TURN_PLAYER1, 1000, 790, true},   {TURN_PLAYER1, 995.01, 770.01, true},
      {TURN_PLAYER1, 1004.99, 799.99, true}, {TURN_PLAYER1, 995, 790, false},
      {TURN_PLAYER1, 1005, 790, false},  {TURN_PLAYER1, 1000, 770, false},
      {TURN_PLAYER1, 1000, 800, false},  {TURN_PLAYER1, 300, 690, false},   // own tank
      {TURN_PLAYER2, 300, 690, true},    {TURN_PLAYER2, 1000, 790, false},
      {PLAYER2_SHIELD_HIT, 1000, 790, false},  // a ring hit waits: no sound
  };
  for (const Case& c : cases) {
    turnState = c.turn;
    effectHandle = NO_SOUND_YET;
    Place(1, c.x, c.y, 0, 0);
    StepShell(1);
    EXPECT_EQ(SoundPlayed(), c.whizz) << c.turn << " " << c.x << "," << c.y;
  }
  // A hit inside the box whizzes too.
  FillRect(terrainMask, 0, 0, 1919, 1079, TEST_GROUND);
  turnState = TURN_PLAYER1;
  effectHandle = NO_SOUND_YET;
  Place(1, 1000, 790, 0, 0);
  StepShell(1);
  EXPECT_EQ(shots[1].active, SHOT_HIT);
  EXPECT_TRUE(SoundPlayed());
}

TEST_F(Shot, RingCountsOnlyWhereItShowsOnBothPictures) {
  struct Case {
    float turn;
    uint32_t screen, layer;
    float turnAfter;
  };
  gravity = 0;
  const Case cases[] = {
      {TURN_PLAYER1, PLAYER2_RING_COLOUR, PLAYER2_RING_COLOUR, PLAYER2_SHIELD_HIT},
      {TURN_PLAYER2, PLAYER1_RING_COLOUR, PLAYER1_RING_COLOUR, PLAYER1_SHIELD_HIT},
      {TURN_PLAYER1, PLAYER2_RING_COLOUR, 0, TURN_PLAYER1},       // covered by the screen only
      {TURN_PLAYER1, 0xFF804020u, PLAYER2_RING_COLOUR, TURN_PLAYER1},  // terrain over the ring
      {TURN_PLAYER1, PLAYER1_RING_COLOUR, PLAYER1_RING_COLOUR, TURN_PLAYER1},  // own rings
      {TURN_PLAYER2, PLAYER1_RING_COLOUR, 0, TURN_PLAYER2},       // white text or flash
      {PLAYER1_SHIELD_HIT, PLAYER2_RING_COLOUR, PLAYER2_RING_COLOUR, PLAYER1_SHIELD_HIT},
  };
  for (const Case& c : cases) {
    SetPixel(screenImage, 700, 600, c.screen);
    SetPixel(shieldLayer, 700, 600, c.layer);
    turnState = c.turn;
    Place(1, 700, 600, 0, 0);
    StepShell(1);
    EXPECT_EQ(turnState, c.turnAfter) << c.turn << " " << std::hex << c.screen;
    EXPECT_EQ(shots[1].active, c.turnAfter > 4 && c.turn <= 2 ? SHOT_HIT : SHOT_FLYING);
    EXPECT_EQ(gfx_source(), screenImage);
  }
}

// ---- MIRV ----

TEST_F(Shot, MirvSplitsOnItsFirstDownwardStep) {
  wind = 10;
  Aim(400, 300, 60, 20, WEAPON_MIRV);
  shots[1].vx = 1.25;
  shots[1].vy = -0.03;  // still rising after the first step: no split yet
  shots[1].underColour = 0xFF010203u;
  StepShell(1);
  EXPECT_EQ(mirvActive, 0);
  EXPECT_EQ(shots[1].weapon, WEAPON_MIRV);
  const uint32_t under = shots[1].underColour;
  StepShell(1);  // vy now +0.01: the split
  EXPECT_EQ(mirvActive, 1);
  EXPECT_EQ(shotCount, 4);
  EXPECT_EQ(shots[1].weapon, WEAPON_HEAVY_SHELL);
  EXPECT_TRUE(SoundPlayed());
  for (int k = 2; k <= 4; k++) {
    EXPECT_EQ(shots[k].x, shots[1].x);
    EXPECT_EQ(shots[k].y, shots[1].y);
    EXPECT_EQ(shots[k].vx, shots[1].vx + k * 0.5);
    EXPECT_EQ(shots[k].vy, shots[1].vy);
    EXPECT_EQ(shots[k].angle, 60);
    EXPECT_EQ(shots[k].velocity, 20);
    EXPECT_EQ(shots[k].weapon, WEAPON_HEAVY_SHELL);
    EXPECT_EQ(shots[k].active, SHOT_FLYING);
    EXPECT_EQ(shots[k].underColour, under);
  }
  // The split step drew nothing new: the box of the first step is put back.
  const int x = static_cast<int>(std::nearbyint(static_cast<float>(400 + 1.25 + 0.002)));
  EXPECT_EQ(PixelAt(screenImage, x, 300), under);
}

// Shell 1 hits player 2's rings first; the three split shells land together
// later. The ring hit rides on turnState, so the first split blast, shell
// 2's, drains the shield; 3 and 4 cut craters; shell 1 blasts last, as an
// ordinary crater where it stopped.
TEST_F(Shot, MirvBlastsInTheOrderTwoThreeFourThenShellOne) {
  player2.shield = SHIELD_STRENGTH;
  for (int y = 140; y <= 160; y++) {
    SetPixel(screenImage, 300, y, PLAYER2_RING_COLOUR);
    SetPixel(shieldLayer, 300, y, PLAYER2_RING_COLOUR);
  }
  SetPixel(terrainMask, 310, 150, TEST_GROUND);   // beside shell 1's ring hit
  FillRect(terrainMask, 400, 350, 900, 400, TEST_GROUND);  // the split shells' floor
  Aim(300, 100, 0, 0, WEAPON_MIRV);
  FireShot();
  EXPECT_EQ(player2.shield, SHIELD_STRENGTH - 35);
  EXPECT_EQ(turnState, TURN_PLAYER1);
  EXPECT_EQ(mirvActive, 0);
  EXPECT_EQ(shotCount, 4);
  EXPECT_EQ(shots[1].active, SHOT_HIT);
  EXPECT_EQ(shots[1].x, 300);
  for (int k = 2; k <= 4; k++) EXPECT_EQ(shots[k].active, SHOT_IDLE);
  // The shells are far enough apart for their craters not to meet.
  EXPECT_GT(shots[3].x - shots[2].x, 71);
  EXPECT_GT(shots[4].x - shots[3].x, 71);
  const int y = static_cast<int>(shots[2].y) + 1;
  EXPECT_EQ(PixelAt(terrainMask, static_cast<int>(shots[2].x), y), TEST_GROUND);
  EXPECT_EQ(PixelAt(terrainMask, static_cast<int>(shots[3].x), y), TEST_OPAQUE_BLACK);
  EXPECT_EQ(PixelAt(terrainMask, static_cast<int>(shots[4].x), y), TEST_OPAQUE_BLACK);
  EXPECT_EQ(PixelAt(terrainMask, 310, 150), TEST_OPAQUE_BLACK);
}

// A split shell meets the rings in the same pass in which a lower-numbered
// one lands: the ring hit rides on turnState, so shell 2's landing drains the
// shield and cuts nothing, and shell 4 gets an ordinary blast where it
// stopped. Shells 1 and 3 fall through to the bottom and end.
TEST_F(Shot, RingHitOfASplitShellIsCarriedByTurnState) {
  FillRect(terrainMask, 400, 350, 500, 420, TEST_GROUND);
  Player2Rings(580, 350, 700, 420);
  Aim(300, 100, 0, 0, WEAPON_MIRV);
  FireShot();
  EXPECT_EQ(player2.shield, SHIELD_STRENGTH - 35);
  EXPECT_EQ(turnState, TURN_PLAYER1);
  EXPECT_EQ(shots[1].active, SHOT_IDLE);
  EXPECT_GT(shots[3].y, 1080);
  // Shells 2 and 4 stopped at the same height, in the same pass.
  EXPECT_EQ(shots[2].y, shots[4].y);
  const int y = static_cast<int>(std::nearbyint(static_cast<float>(shots[2].y)));
  EXPECT_EQ(PixelAt(terrainMask, static_cast<int>(std::nearbyint(static_cast<float>(shots[2].x))), y),
            TEST_GROUND);
  // Shell 4's crater: opaque black air on the mask, which was clear before.
  const int x4 = static_cast<int>(std::nearbyint(static_cast<float>(shots[4].x)));
  EXPECT_EQ(PixelAt(terrainMask, x4, y), TEST_OPAQUE_BLACK);
  EXPECT_EQ(PixelAt(terrainMask, x4 + 60, y), TEST_CLEAR);
}

// ---- Carpet ----

TEST_F(Shot, CarpetChainBlastsOneRadiusApartTowardTheEnemy) {
  struct Case {
    float turn;
    int16_t weapon;
    float radius;
  };
  const Case cases[] = {{TURN_PLAYER1, WEAPON_CARPET_BOMB, 25}, {TURN_PLAYER2, WEAPON_CARPET_BOMB, 25},
                        {TURN_PLAYER1, WEAPON_HEAVY_CARPET_BOMB, 35}};
  for (const Case& c : cases) {
    FillRect(terrainMask, 0, 0, 1919, 1079, TEST_OPAQUE_BLACK);
    FillRect(terrainMask, 0, 500, 1919, 1079, TEST_GROUND);
    turnState = c.turn;
    Aim(800, 480, 90, 0, c.weapon);
    FireShot();
    EXPECT_EQ(shots[1].x, 800);
    EXPECT_EQ(blastRadius, c.radius);
    const int toward = c.turn == TURN_PLAYER1 ? 1 : -1;
    const int r = static_cast<int>(c.radius);
    // Craters at 0, 1, 2 and 3 radii toward the enemy, none beyond.
    for (int i = 0; i <= 3; i++) EXPECT_EQ(PixelAt(terrainMask, 800 + toward * i * r, 505), TEST_OPAQUE_BLACK) << i;
    EXPECT_EQ(PixelAt(terrainMask, 800 + toward * (4 * r + 4), 501), TEST_GROUND);
    EXPECT_EQ(PixelAt(terrainMask, 800 - toward * (r + 4), 501), TEST_GROUND);
  }
}

// Shell 1 stops on player 2's rings: the first blast only drains the shield,
// the three chain blasts still follow as craters at the ring's height.
TEST_F(Shot, CarpetOnRingsDrainsThenChains) {
  FillRect(terrainMask, 0, 460, 1919, 1079, TEST_GROUND);
  Player2Rings(790, 440, 810, 455);
  Aim(800, 380, 90, 0, WEAPON_CARPET_BOMB);
  FireShot();
  EXPECT_EQ(player2.shield, SHIELD_STRENGTH - 25);
  EXPECT_EQ(turnState, TURN_PLAYER1);
  EXPECT_EQ(shots[1].x, 800);
  EXPECT_LE(shots[1].y, 456);
  EXPECT_EQ(PixelAt(terrainMask, 795, 461), TEST_GROUND);  // no crater at the impact
  for (int x : {825, 850, 875}) EXPECT_EQ(PixelAt(terrainMask, x, 461), TEST_OPAQUE_BLACK) << x;
  EXPECT_EQ(PixelAt(terrainMask, 905, 461), TEST_GROUND);
}

}  // namespace
