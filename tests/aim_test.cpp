// The aiming input, the wind and the computer opponent: typed angle and
// velocity with the angle limit, the weapon loop and its stock rules, keys
// typed ahead, the prompts and weapon lines as they show, the computer's
// turn, the wind's two draws and its text, and the velocity memory.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "game/aim.h"
#include "game/computer.h"
#include "game/state.h"
#include "game/wind.h"
#include "platform/kbd.h"
#include "platform/sys.h"
#include "tests/support/battlefield.h"
#include "tests/support/game_fixture.h"
#include "tests/support/screen_text.h"

namespace {

class Aim : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeBattlefield();
    kbd_clear();
    turnState = TURN_PLAYER1;
    player1.x = 200;
    player1.y = 700;
    player2.x = 1500;
    player2.y = 650;
    player1.name = "Alice";
    player2.name = "Bob";
    UpdateComputerAim("INIT");
  }
  void TearDown() override { kbd_clear(); }
  // Types keys into the ring (at most 15 wait at a time).
  static void Type(const std::string& keys) {
    for (char c : keys) ASSERT_TRUE(kbd_push_key(static_cast<uint8_t>(c), 0));
  }
};

// ---- Aiming ----

TEST_F(Aim, TypedAngleAndVelocityWithTheAngleLimitOnly) {
  struct Case {
    const char* keys;
    int16_t angle, velocity;
  };
  const Case cases[] = {
      {"45\r50\r ", 45, 50}, {"120\r10\r ", 90, 10}, {"-30\r0\r ", -30, 0},
      {"\r-5\r ", 0, -5},    {"90\r32767\r ", 90, 32767}, {"91\r7\r ", 90, 7},
  };
  for (const Case& c : cases) {
    Type(c.keys);
    ReadAim();
    EXPECT_EQ(shots[1].angle, c.angle) << c.keys;
    EXPECT_EQ(shots[1].velocity, c.velocity) << c.keys;
    EXPECT_EQ(shots[1].weapon, WEAPON_NORMAL_SHELL);
    EXPECT_EQ(kbd_waiting(), 0);
  }
}

TEST_F(Aim, ShotLeavesAtTheFiringTankFlying) {
  for (float turn : {TURN_PLAYER1, TURN_PLAYER2}) {
    turnState = turn;
    shotCount = 4;
    shots[1].active = SHOT_HIT;
    Type("10\r20\r ");
    ReadAim();
    const PlayerRecord& firing = turn == TURN_PLAYER1 ? player1 : player2;
    EXPECT_EQ(shots[1].x, firing.x);
    EXPECT_EQ(shots[1].y, firing.y);
    EXPECT_EQ(shots[1].active, SHOT_FLYING);
    EXPECT_EQ(shotCount, 1);
  }
}

TEST_F(Aim, WeaponLoopTakesStockOnlyOfTheFiringPlayer) {
  weaponStock1[5] = 5;
  weaponStock2[7] = 3;
  // Player 1: MIRV without stock, space ignored; then NUKE.
  Type("1\r1\r7 =-x\r5 ");
  ReadAim();
  EXPECT_EQ(shots[1].weapon, WEAPON_NUKE);
  EXPECT_EQ(weaponStock1[5], 4);
  EXPECT_EQ(weaponStock2[7], 3);
  // The weapon line of the last digit stays until the screen is rebuilt.
  EXPECT_EQ(screen_row_text(screenImage, 1), " WEAPON (= / -): NUKE - 5");
  // Player 2: its own stock; player 1's NUKEs do not count for it.
  turnState = TURN_PLAYER2;
  Type("1\r1\r5 7 ");
  ReadAim();
  EXPECT_EQ(shots[1].weapon, WEAPON_MIRV);
  EXPECT_EQ(weaponStock2[7], 2);
  EXPECT_EQ(weaponStock1[5], 4);
  // Digit 0 after another digit: the plain shell, unlimited.
  Type("1\r1\r70 ");
  ReadAim();
  EXPECT_EQ(shots[1].weapon, WEAPON_NORMAL_SHELL);
  EXPECT_EQ(screen_row_text(screenImage, 1), " WEAPON (= / -): NORMAL SHELL - UL");
}

// The prompts as they show while the game waits: the aim runs on its own
// thread and the test types each answer once the line reads as it should,
// read from the screen as the display copies it.
TEST_F(Aim, PromptsAndWeaponLinesShowOnTheTopRow) {
  turnState = TURN_PLAYER2;
  weaponStock2[4] = 12;
  // The line editor's cursor blinks in the cell after a prompt's colon: the
  // bottom two pixel rows of the cell in white. How such a cell reads, from
  // one drawn on the bottom row before the game starts.
  FillRect(screenImage, 1912, 1070, 1919, 1071, 0xFFFFFFFFu);
  const std::string cursorRow = screen_row_text(screenImage, 67);
  ASSERT_EQ(cursorRow.size(), 240u);
  const char cursorCell = cursorRow.back();
  FillRect(screenImage, 1912, 1070, 1919, 1071, TEST_OPAQUE_BLACK);
  // A read that catches the cursor shown sees the prompt and that one cell.
  auto shows = [cursorCell](const std::string& seen, const std::string& text) {
    return seen == text || (!text.empty() && text.back() == ':' && seen == text + cursorCell);
  };
  std::atomic<bool> done = false;
  std::thread game([&] {
    ReadAim();
    done = true;
  });
  auto waitFor = [&](const std::string& text) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::string seen;  // read from one copy of the screen: the game thread keeps drawing
    while (!shows(seen = screen_row_text(screen_capture(), 1), text) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(shows(seen, text)) << "row 1 reads \"" << seen << "\", expected \"" << text << "\"";
  };
  waitFor("PLAYER 2 ENTER ANGLE:");
  Type("33\r");
  waitFor("PLAYER 2 ENTER VELOCITY:");
  Type("44\r");
  waitFor("WEAPON (1 - 9): NORMAL SHELL - UL");
  Type("4");
  waitFor(" WEAPON (= / -): HEAVY CARPET BOMB - 12");
  Type("9");
  waitFor(" WEAPON (= / -): SHIELD - 0");
  Type(" 4 ");
  game.join();
  EXPECT_TRUE(done);
  EXPECT_EQ(shots[1].weapon, WEAPON_HEAVY_CARPET_BOMB);
  EXPECT_EQ(weaponStock2[4], 11);
}

// Keys typed during the previous shot reach the angle input, and what is
// left after the velocity reaches the weapon loop.
TEST_F(Aim, KeysTypedAheadAreNotDropped) {
  weaponStock1[2] = 1;
  Type("60\r70\r2 ");
  ReadAim();
  EXPECT_EQ(shots[1].angle, 60);
  EXPECT_EQ(shots[1].velocity, 70);
  EXPECT_EQ(shots[1].weapon, WEAPON_BUNKER_BUSTER);
  EXPECT_EQ(weaponStock1[2], 0);
}

TEST_F(Aim, HumanTurnRebuildsTheScreenComputerTurnDoesNot) {
  FillRect(skyLayer, 0, 0, 1919, 1079, 0xFF3060C0u);
  for (const char* name : {"COMPUTER", "cOmPuTeR12"}) {
    player2.name = name;
    SetWind();  // its text stays through the computer's turn
    turnState = TURN_PLAYER2;
    weaponStock2[1] = 3;
    wind = -20;
    computerVelocities[2] = 41;
    ReadAim();
    EXPECT_EQ(shots[1].angle, 55);
    EXPECT_EQ(shots[1].velocity, 41);
    EXPECT_EQ(shots[1].weapon, WEAPON_HEAVY_SHELL);
    EXPECT_EQ(weaponStock2[1], 3);
    EXPECT_EQ(shots[1].x, player2.x);
    EXPECT_EQ(shots[1].active, SHOT_FLYING);
    EXPECT_EQ(screen_row_text(screenImage, 55).substr(115, 4), "WIND");
    EXPECT_EQ(PixelAt(screenImage, 100, 100), TEST_OPAQUE_BLACK) << "not recomposed";
  }
  // Player 1 named so is still a human: the prompts, then the rebuilt screen.
  player1.name = "COMPUTER";
  turnState = TURN_PLAYER1;
  SetWind();
  Type("1\r1\r ");
  ReadAim();
  EXPECT_EQ(screen_row_text(screenImage, 55), "");
  EXPECT_EQ(PixelAt(screenImage, 5, 5), 0xFF3060C0u);
}

// ---- Wind ----

TEST_F(Aim, WindDrawsMagnitudeThenSignAndShowsIt) {
  // r1 is the first generator value, r2 the one right after it. The edges
  // of the magnitude's quarters, then states found for every magnitude with
  // both signs.
  std::vector<uint32_t> firsts = {0, 0x3FFFFF, 0x400000, 0x7FFFFF, 0x800000, 0xBFFFFF, 0xC00000, 0xFFFFFF};
  for (uint32_t quarter = 1; quarter <= 3; quarter++) {
    for (bool negative : {false, true}) {
      uint32_t v = quarter << 22;
      while ((RndNext(v) >= 0x800000) != negative) v++;
      firsts.push_back(v);
    }
  }
  for (uint32_t r1 : firsts) {
    const float magnitude = static_cast<float>((r1 >> 22) * 10);
    const bool negative = RndNext(r1) >= 0x800000;
    const float expected = negative ? -magnitude : magnitude;
    FillRect(screenImage, 0, 0, 1919, 1079, TEST_OPAQUE_BLACK);
    RndSetNext(r1);
    SetWind();
    EXPECT_EQ(wind, expected) << std::hex << r1;
    EXPECT_EQ(sys_rnd_state(), RndNext(r1)) << "two draws";
    std::string text = "WIND " + std::string(magnitude < 10 ? " 0" : magnitude < 20 ? " 10" : magnitude < 30 ? " 20" : " 30");
    if (expected > 0) text += " \x1A";
    if (expected < 0) text += " \x1B";
    EXPECT_EQ(screen_row_text(screenImage, 55).substr(115), text) << std::hex << r1;
    EXPECT_EQ(PixelAt(screenImage, 919, 864), TEST_OPAQUE_BLACK);
    EXPECT_EQ(screen_row_text(screenImage, 56), "");
  }
}

// ---- Computer opponent ----

TEST_F(Aim, ComputerPlayerIsTheFirstEightLettersOfPlayerTwo) {
  struct Case {
    const char* name;
    bool computer;
  };
  const Case cases[] = {{"COMPUTER", true}, {"computer12", true}, {"CoMpUtErXY", true},
                        {"COMPUTE", false}, {" COMPUTER", false}, {"COMPUTER~", true},
                        {"C0MPUTER", false}, {"", false}};
  for (const Case& c : cases) {
    player2.name = c.name;
    EXPECT_EQ(IsComputerPlayer(), c.computer) << c.name;
  }
  player2.name = "Bob";
  player1.name = "COMPUTER";
  EXPECT_FALSE(IsComputerPlayer());
}

TEST_F(Aim, ComputerKeepsOneVelocityPerWind) {
  struct Step {
    float wind;
    const char* mode;
    double shellX;  // shots(1).x for the correction
    int bucket;
    float velocity;  // computerVelocities(bucket) afterwards
  };
  player1.x = 300;
  const Step steps[] = {
      {10, "UPDATE", 400, 5, 32},    {10, "UPDATE", 301, 5, 34},  {10, "UPDATE", 300, 5, 34},
      {10, "UPDATE", 299.5, 5, 32},  {-30, "OFFSCREEN", 0, 1, 25}, {-30, "OFFSCREEN", 0, 1, 20},
      {-30, "OFFSCREEN", 0, 1, 15},  {30, "update", 500, 7, 32},   {0, "Update", 100, 4, 28},
      {-20, "FIRE", 0, 2, 30},
  };
  for (const Step& s : steps) {
    wind = s.wind;
    shots[1].x = s.shellX;
    UpdateComputerAim(s.mode);
    EXPECT_EQ(computerVelocities[s.bucket], s.velocity) << s.mode << " " << s.wind;
  }
  // Each wind fires with its own velocity; the other buckets are untouched.
  const float fired[8] = {0, 15, 30, 30, 28, 32, 30, 32};
  for (int b = 1; b <= 7; b++) {
    wind = static_cast<float>((b - 4) * 10);
    UpdateComputerAim("FIRE");
    EXPECT_EQ(shots[1].velocity, fired[b]) << b;
    EXPECT_EQ(shots[1].angle, 55);
    EXPECT_EQ(shots[1].weapon, WEAPON_HEAVY_SHELL);
  }
  // A velocity driven below zero is used as it is; INIT fills 1 to 7 only.
  wind = -30;
  for (int i = 0; i < 4; i++) UpdateComputerAim("OFFSCREEN");
  UpdateComputerAim("FIRE");
  EXPECT_EQ(shots[1].velocity, -5);
  computerVelocities[0] = 9;
  UpdateComputerAim("INIT");
  EXPECT_EQ(computerVelocities[0], 9);
  for (int b = 1; b <= 7; b++) EXPECT_EQ(computerVelocities[b], 30);
}

}  // namespace
