// The match flow and the money rules: whole matches played headless from key
// scripts (one round; three rounds with the bonus and the shops after rounds
// 1 and 2 only; three rounds against the computer; the match ended with X in
// the shop), and the bonus arithmetic in single precision.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "game/computer.h"
#include "game/cues.h"
#include "game/loop.h"
#include "game/match.h"
#include "game/state.h"
#include "game/world.h"
#include "platform/snd.h"
#include "tests/support/battlefield.h"
#include "tests/support/game_fixture.h"
#include "tests/support/screen_text.h"

namespace {

// ---- Money ----

TEST(Money, RoundPaysBothBonusPaysTheWinnerFloored) {
  struct Case {
    const char* kind;
    float turn;
    double money1, money2;
    double after1, after2;
  };
  const Case cases[] = {
      {"ROUND", TURN_PLAYER1, 2000, 50, 2100, 150},
      {"ROUND", PLAYER1_DESTROYED, 0, 0, 100, 100},
      {"BONUS", PLAYER2_DESTROYED, 2000, 2000, 2119, 2000},  // not 2120: the factor is a single
      {"BONUS", PLAYER2_DESTROYED, 1000, 5, 1059, 5},
      {"BONUS", PLAYER2_DESTROYED, 2119, 5, 2246, 5},
      {"BONUS", PLAYER1_DESTROYED, 0, 0, 0, 0},
      {"BONUS", PLAYER1_DESTROYED, 7, 2000, 7, 2119},
      {"BONUS", TURN_PLAYER1, 2000, 2000, 2000, 2000},
      {"round", TURN_PLAYER1, 10, 10, 10, 10},
      {"BONUS ", PLAYER2_DESTROYED, 10, 10, 10, 10},
      {"", PLAYER2_DESTROYED, 10, 10, 10, 10},
  };
  bonusFactor = 1.06f;
  for (const Case& c : cases) {
    turnState = c.turn;
    player1.money = c.money1;
    player2.money = c.money2;
    AwardMoney(c.kind);
    EXPECT_EQ(player1.money, c.after1) << c.kind << " " << c.money1;
    EXPECT_EQ(player2.money, c.after2) << c.kind << " " << c.money2;
  }
}

// ---- Whole matches ----

// Key strokes of one human turn.
const std::string SELF_NUKE = "90{ENTER}0{ENTER}5{SPACE}";          // straight down onto itself
// A mound over its own tank: the computer's blasts cannot dig it out. The
// key that ends the mound's wait stays in the ring; the next angle input
// takes it back as no part of a number.
const std::string SELF_MOUND = "90{ENTER}0{ENTER}6{SPACE}z";

struct MatchResult {
  int exitCode;
  int16_t score1, score2;
  double money1, money2;
  float roundNumber, matchOver, turnState;
  int16_t stock1[10];
  float velocities[8];
  bool musicPlaying;
  bool screenBlack;
  std::string finalRows[4];  // rows 1 to 4 of the final screen
};

// Plays one match in a fresh game folder (stage pictures from the built game
// folder, silent sounds and music) with the settings given, from a key script.
MatchResult PlayScriptedMatch(float rounds, const std::string& name2, const std::string& keys,
                              double money1 = 2000) {
  const std::filesystem::path built = std::filesystem::current_path() / "game-folder" / "Data";
  TempGameFolder folder;
  for (const char* picture : {"sky2.jpg", "Dirt.jpg"})
    std::filesystem::copy_file(built / picture, folder.root() / "Data" / picture);
  for (const SoundEntry& entry : SOUND_TABLE) {
    std::string file = entry.file;
    file.replace(0, file.find('\\') + 1, "Sounds/");
    folder.write(file, SilentWav());
  }
  for (const char* track : {"Track-1", "Track-2", "Track-3", "Track-4", "Track-5", "Track-6", "Track-7", "Buy"})
    folder.write(std::string("Music/") + track + ".mp3", SilentWav(22050));

  MatchResult result{};
  result.exitCode = RunHeadless(
      [&] {
        ResetState();
        InitWorld();
        roundCount = rounds;
        player1.name = "Player 1";
        player2.name = name2;
        player1.money = money1;
        player2.money = 2000;
        player1.red = 255;
        player2.red = 150;
        player2.blue = 200;
        weaponStock1[5] = 10;
        weaponStock1[6] = 10;
        PlayMatch();
        result.musicPlaying = snd_playing(musicHandle) != 0;
        result.screenBlack = true;
        for (int y = 0; y < 1080; y += 7)
          for (int x = 0; x < 1920; x += 7)
            if (PixelAt(screenImage, x, y) != TEST_OPAQUE_BLACK) result.screenBlack = false;
        ShowFinalScreen();
        for (int row = 1; row <= 4; row++) result.finalRows[row - 1] = screen_row_text(screenImage, row);
      },
      keys);
  result.score1 = player1.score;
  result.score2 = player2.score;
  result.money1 = player1.money;
  result.money2 = player2.money;
  result.roundNumber = roundNumber;
  result.matchOver = matchOver;
  result.turnState = turnState;
  for (int i = 0; i < 10; i++) result.stock1[i] = weaponStock1[i];
  for (int i = 0; i < 8; i++) result.velocities[i] = computerVelocities[i];
  return result;
}

TEST(Match, OneRoundHasNoBonusNoShop) {
  // "N" twice: two more stages before the one accepted.
  const MatchResult r = PlayScriptedMatch(1, "Bob", "xNnY" + SELF_NUKE);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.score1, 0);
  EXPECT_EQ(r.score2, 1);
  EXPECT_EQ(r.matchOver, 1);
  EXPECT_EQ(r.roundNumber, 2);
  EXPECT_EQ(r.turnState, PLAYER1_DESTROYED);
  EXPECT_EQ(r.money1, 2100);  // the turn that ended the round is paid
  EXPECT_EQ(r.money2, 2100);  // and no bonus follows the last round
  EXPECT_EQ(r.stock1[5], 9);
  EXPECT_FALSE(r.musicPlaying);
  EXPECT_FALSE(r.screenBlack);  // the battlefield of the last round
}

TEST(Match, ThreeRoundsBonusAndShopsAfterTheFirstTwoOnly) {
  // Round 1: player 1 destroys itself; the "1" typed during the three-second
  // wait buys five HEAVY SHELLs in player 1's shop; both leave with 0.
  // Player 1 opens every round, whoever won the last.
  const std::string keys = "Y" + SELF_NUKE + "1" + "0" + "0" +  //
                           "Y" + SELF_NUKE + "0" + "0" +        //
                           "Y" + SELF_NUKE;
  const MatchResult r = PlayScriptedMatch(3, "Bob", keys);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.score1, 0);
  EXPECT_EQ(r.score2, 3);
  EXPECT_EQ(r.roundNumber, 4);
  EXPECT_EQ(r.stock1[1], 5);
  EXPECT_EQ(r.stock1[5], 7);
  EXPECT_EQ(r.money1, 2000 + 3 * 100 - 300);
  // 2100 -> 2225 (bonus), +100 -> 2325 -> 2464 (bonus), +100: no bonus after round 3.
  EXPECT_EQ(r.money2, 2564);
  EXPECT_FALSE(r.musicPlaying);
  EXPECT_FALSE(r.screenBlack);
}

TEST(Match, ThreeRoundsAgainstTheComputer) {
  // Each round: player 1 buries itself under a mound, the computer takes its
  // shot, then player 1 destroys itself. The computer never shops: one "0"
  // a round.
  std::string keys;
  for (int round = 1; round <= 3; round++) {
    keys += "Y" + SELF_MOUND + SELF_NUKE;
    if (round < 3) keys += "0";
  }
  const MatchResult r = PlayScriptedMatch(3, "Computer", keys);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.score1, 0);
  EXPECT_EQ(r.score2, 3);
  EXPECT_EQ(r.roundNumber, 4);
  EXPECT_EQ(r.money1, 2000 + 9 * 100);
  // 2300 -> 2437, +300 -> 2737 -> 2901, +300.
  EXPECT_EQ(r.money2, 3201);
  EXPECT_EQ(r.stock1[5], 7);
  EXPECT_EQ(r.stock1[6], 7);
  // Its three shots corrected the memory of the winds they flew in.
  float changed = 0;
  for (int b = 1; b <= 7; b++) changed += r.velocities[b] != COMPUTER_START_VELOCITY;
  EXPECT_GT(changed, 0);
  EXPECT_FALSE(r.musicPlaying);
  // The final screen over the last battlefield (row 3 prints nothing).
  EXPECT_EQ(r.finalRows[0].substr(0, 19), "Player 1   SCORE: 0");
  EXPECT_EQ(r.finalRows[1].substr(0, 19), "Computer   SCORE: 3");
  EXPECT_EQ(r.finalRows[3].substr(0, 18), "Computer   WINS!!!");
}

// X in player 1's shop skips player 2's (a shop that opened would wait for
// a key until the run's time limit); X in player 2's ends the match alike.
TEST(Match, XInTheShopEndsTheMatchOnABlackScreen) {
  for (const char* shopKeys : {"X", "0X"}) {
    const MatchResult r = PlayScriptedMatch(5, "Bob", "Y" + SELF_NUKE + shopKeys);
    EXPECT_EQ(r.exitCode, 0) << shopKeys;
    EXPECT_EQ(r.matchOver, 1) << shopKeys;
    EXPECT_EQ(r.score2, 1) << shopKeys;
    EXPECT_EQ(r.roundNumber, 2) << shopKeys;
    EXPECT_EQ(r.money2, 2225) << shopKeys;  // the bonus came before the shop
    EXPECT_TRUE(r.screenBlack) << shopKeys;
    EXPECT_FALSE(r.musicPlaying) << shopKeys;
  }
}

// Round 1: player 1 destroys itself; in the shop it buys one pack of every
// weapon. Round 2: player 1 fires each of them once, player 2 answering each
// with a shell that leaves the field on the left; then player 1 destroys
// itself again. The key that ends the DIRT PILE's mound view is the first
// digit of player 2's next angle.
TEST(Match, EveryWeaponBoughtAndFiredOnce) {
  const std::string SELF_SHELL = "90{ENTER}0{ENTER}0{SPACE}";
  const std::string AWAY = "60{ENTER}500{ENTER}0{SPACE}";
  std::string keys = "Y" + SELF_SHELL + "123456789" + "0" + "0" + "Y";
  for (int weapon = 1; weapon <= 9; weapon++) {
    keys += "80{ENTER}30{ENTER}" + std::to_string(weapon) + "{SPACE}" + AWAY;
  }
  keys += SELF_SHELL;
  const MatchResult r = PlayScriptedMatch(2, "Bob", keys, 10000);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.matchOver, 1);
  EXPECT_EQ(r.score2, 2);
  EXPECT_EQ(r.roundNumber, 3);
  for (int n = 1; n <= 9; n++) {
    int bought = n == 9 ? 1 : 5;
    int before = n == 5 || n == 6 ? 10 : 0;
    EXPECT_EQ(r.stock1[n], before + bought - 1) << "weapon " << n;
  }
  // 10000 + 100 for round 1, less 7800 in the shop, + 100 for each of 19 turns.
  EXPECT_EQ(r.money1, 10000 + 100 - 7800 + 19 * 100);
}

}  // namespace
