// Explode: the blast radius, the three paths chosen by turnState, the crater
// on both pictures, the ring flash and the NUKE's pulses, blasts centred
// outside the picture, and the dirt pile's mound with its wait for a key.
#include "game/explode.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "game/state.h"
#include "platform/kbd.h"
#include "tests/support/battlefield.h"
#include "tests/support/screen_text.h"

namespace {

constexpr uint32_t DIRT = 0xFF804020u;
constexpr uint32_t WHITE = 0xFFFFFFFFu;
constexpr uint32_t DARK_RED = 0xFF960000u;
constexpr uint32_t RED = 0xFFFF0000u;
constexpr uint32_t SKY = 0xFF3060C0u;

class Explosion : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeBattlefield();
    // Sky opaque everywhere; ground from row 400 down on mask and layer.
    FillRect(skyLayer, 0, 0, 1919, 1079, SKY);
    FillRect(terrainMask, 0, 400, 1919, 1079, TEST_GROUND);
    FillRect(terrainLayer, 0, 400, 1919, 1079, DIRT);
    turnState = TURN_PLAYER1;
    shots[1].weapon = WEAPON_NORMAL_SHELL;
  }
};

TEST_F(Explosion, RadiusAndShieldPath) {
  struct Case {
    int16_t weapon;
    float before;     // blastRadius before the call
    float radius;     // after
  };
  const Case cases[] = {
      {WEAPON_NORMAL_SHELL, 0, 25},  {WEAPON_HEAVY_SHELL, 0, 35},       {WEAPON_BUNKER_BUSTER, 0, 50},
      {WEAPON_CARPET_BOMB, 0, 25},   {WEAPON_HEAVY_CARPET_BOMB, 0, 35}, {WEAPON_NUKE, 0, 100},
      {WEAPON_MIRV, 0, 35},          {WEAPON_TANK_BLAST, 0, 100},
      // A DIRT PILE stopped by a shield drains it by the last radius.
      {WEAPON_DIRT_PILE, 50, 50},    {WEAPON_DIRT_PILE, 0, 0},
  };
  for (const Case& c : cases) {
    for (float hit : {PLAYER1_SHIELD_HIT, PLAYER2_SHIELD_HIT}) {
      shots[1].weapon = c.weapon;
      blastRadius = c.before;
      player1.shield = 30;
      player2.shield = 30;
      turnState = hit;
      Explode(800, 300);
      EXPECT_EQ(blastRadius, c.radius) << c.weapon;
      const PlayerRecord& owner = hit == PLAYER1_SHIELD_HIT ? player1 : player2;
      const PlayerRecord& other = hit == PLAYER1_SHIELD_HIT ? player2 : player1;
      EXPECT_EQ(owner.shield, 30 - static_cast<int32_t>(c.radius)) << c.weapon;  // no lower bound
      EXPECT_EQ(other.shield, 30);
      EXPECT_EQ(turnState, hit == PLAYER1_SHIELD_HIT ? TURN_PLAYER2 : TURN_PLAYER1);
    }
  }
  // Nothing was drawn on any path above.
  EXPECT_EQ(PixelAt(terrainMask, 800, 450), TEST_GROUND);
  EXPECT_EQ(PixelAt(screenImage, 800, 300), TEST_OPAQUE_BLACK);
}

TEST_F(Explosion, CraterOnBothPicturesThenFlash) {
  loopsPerSecond = 1000;  // the waits run, briefly
  Explode(700, 420);
  // Mask: air is opaque black inside the disc, ground beyond it.
  EXPECT_EQ(PixelAt(terrainMask, 700, 420), TEST_OPAQUE_BLACK);
  EXPECT_EQ(PixelAt(terrainMask, 700 + 24, 420), TEST_OPAQUE_BLACK);
  EXPECT_EQ(PixelAt(terrainMask, 700 + 25, 420), TEST_OPAQUE_BLACK);  // the outline, black again
  EXPECT_EQ(PixelAt(terrainMask, 700 + 27, 420), TEST_GROUND);
  // Layer: the crater is transparent.
  EXPECT_EQ(PixelAt(terrainLayer, 700, 420), TEST_CLEAR);
  EXPECT_EQ(PixelAt(terrainLayer, 700 + 25, 420), TEST_CLEAR);
  EXPECT_EQ(PixelAt(terrainLayer, 700 + 27, 420), DIRT);
  // Screen: recomposed (sky shows through the crater), then the flash: the
  // white band at radii 23 to 25, dark red inside, the centre pixel dark red.
  EXPECT_EQ(PixelAt(screenImage, 700 + 25, 420), WHITE);
  EXPECT_EQ(PixelAt(screenImage, 700 + 23, 420), WHITE);
  EXPECT_EQ(PixelAt(screenImage, 700 + 22, 420), DARK_RED);
  EXPECT_EQ(PixelAt(screenImage, 700, 420), DARK_RED);
  EXPECT_EQ(PixelAt(screenImage, 700 + 40, 420), DIRT);
  EXPECT_EQ(PixelAt(screenImage, 700 + 40, 300), SKY);
  EXPECT_EQ(gfx_dest(), screenImage);
  EXPECT_EQ(blastRadius, 25);
}

// Only the NUKE pulses; the destroyed tank's blast has the same radius but
// ends with the plain flash.
TEST_F(Explosion, NukePulsesEndInRed) {
  struct Case {
    int16_t weapon;
    int x;           // blast centre, far enough from the other case's
    uint32_t inner;  // the flash's inside after the last ring
  };
  for (const Case& c : {Case{WEAPON_NUKE, 500, RED}, Case{WEAPON_TANK_BLAST, 1300, DARK_RED}}) {
    shots[1].weapon = c.weapon;
    Explode(c.x, 500);
    for (int r : {1, 50, 97}) EXPECT_EQ(PixelAt(screenImage, c.x + r, 500), c.inner) << c.weapon << " " << r;
    EXPECT_EQ(PixelAt(screenImage, c.x + 100, 500), c.weapon == WEAPON_NUKE ? RED : WHITE);
    EXPECT_EQ(PixelAt(terrainMask, c.x + 99, 500), TEST_OPAQUE_BLACK);
    EXPECT_EQ(PixelAt(terrainMask, c.x + 102, 500), TEST_GROUND);
  }
}

TEST_F(Explosion, WhiteTexturePixelStopsTheLayerFillOnly) {
  SetPixel(terrainLayer, 700, 500, WHITE);  // the centre itself is white
  Explode(700, 500);
  EXPECT_EQ(PixelAt(terrainMask, 700, 500), TEST_OPAQUE_BLACK);
  EXPECT_EQ(PixelAt(terrainMask, 710, 500), TEST_OPAQUE_BLACK);
  EXPECT_EQ(PixelAt(terrainLayer, 700, 500), WHITE);
  EXPECT_EQ(PixelAt(terrainLayer, 710, 500), DIRT);
  EXPECT_EQ(PixelAt(terrainLayer, 725, 500), TEST_CLEAR);  // the black outline alone
}

TEST_F(Explosion, BlastCentredOutsideCutsOnlyTheOutline) {
  shots[1].weapon = WEAPON_HEAVY_SHELL;  // radius 35, reaching 5 columns in
  Explode(-30, 600);
  EXPECT_EQ(PixelAt(terrainMask, 5, 600), TEST_OPAQUE_BLACK);
  EXPECT_EQ(PixelAt(terrainLayer, 5, 600), TEST_CLEAR);
  EXPECT_EQ(PixelAt(terrainMask, 2, 600), TEST_GROUND);
  EXPECT_EQ(PixelAt(terrainLayer, 2, 600), DIRT);
  // One that does not reach in at all cuts nothing.
  Explode(-50, 600);
  EXPECT_EQ(PixelAt(terrainMask, 0, 600), TEST_GROUND);
}

TEST_F(Explosion, DirtPileHeapsAMoundAndShowsTheMaskUntilAKey) {
  blastRadius = 50;
  shots[1].weapon = WEAPON_DIRT_PILE;
  SetPixel(screenImage, 10, 10, WHITE);
  std::atomic<bool> done{false};
  std::atomic<bool> sawMask{false};
  // Presses keys once the mask is the screen, until the wait has ended.
  std::thread presser([&] {
    while (!done) {
      if (screen_shown() == terrainMask) {
        sawMask = true;
        kbd_push_key('a', 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the look takes the picture lock
    }
  });
  Explode(1000, 400);  // centre on the surface: half the disc lies in air
  done = true;
  presser.join();
  EXPECT_TRUE(sawMask);
  EXPECT_EQ(blastRadius, 0);
  EXPECT_EQ(kbd_inkey(), "a");  // the key stays in the ring
  // The disc is ground on the mask; on the layer it fills only the air.
  EXPECT_EQ(PixelAt(terrainMask, 1000, 330), TEST_GROUND);
  EXPECT_EQ(PixelAt(terrainMask, 1000, 400 - 75), TEST_GROUND);
  EXPECT_EQ(PixelAt(terrainMask, 1000, 400 - 77), TEST_CLEAR);
  EXPECT_EQ(PixelAt(terrainLayer, 1000, 330), TEST_GROUND);
  EXPECT_EQ(PixelAt(terrainLayer, 1000, 450), DIRT);
  EXPECT_EQ(PixelAt(terrainLayer, 1000, 200), TEST_CLEAR);  // air beyond the disc stays clear
  // No recomposition: the screen is as the shell left it, and shown again.
  EXPECT_EQ(PixelAt(screenImage, 10, 10), WHITE);
  EXPECT_EQ(gfx_screen_handle(), screenImage);
  EXPECT_EQ(gfx_dest(), screenImage);
  EXPECT_EQ(gfx_source(), screenImage);
}

}  // namespace
