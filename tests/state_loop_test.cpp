// The shared state's reset, the final screen and the end of a game.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "game/loop.h"
#include "game/state.h"
#include "platform/file.h"
#include "platform/gfx.h"
#include "platform/txt.h"
#include "tests/support/game_fixture.h"

// True when every byte of the object is zero.
template <typename T>
static bool AllZero(const T& object) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(&object);
  for (std::size_t i = 0; i < sizeof object; ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

TEST(Reset, LeavesNothingOfThePreviousMatch) {
  TempGameFolder folder;
  RunHeadless([] {
    // Fill everything as a finished match would.
    for (float& v : computerVelocities) v = 7;
    loopsPerSecond = roundCount = roundNumber = 3;
    engineLabel = "label";
    std::memset(&player1, 0x55, sizeof player1);
    std::memset(&player2, 0x66, sizeof player2);
    gravity = bonusFactor = screenWidth = screenHeight = 1;
    terrainColours.keyGreen = 80;
    skyLayer = terrainLayer = composeImage = terrainMask = shieldLayer = -3;
    wind = 30;
    std::memset(shots, 0x77, sizeof shots);
    blastRadius = 100;
    shotCount = 4;
    turnState = 3;
    matchOver = 1;
    terrainTop = 99;
    for (int16_t& n : weaponStock1) n = 5;
    for (int16_t& n : weaponStock2) n = 6;
    musicHandle = effectHandle = 9;
    mirvActive = debugMode = 1;

    // Pictures: one off screen, one that is the screen.
    const PictureHandle offscreen = img_new(16, 16, 32);
    screenImage = img_new(16, 16, 32);
    gfx_screen(screenImage);
    const PictureHandle shown = screenImage;

    ResetState();

    EXPECT_TRUE(AllZero(computerVelocities));
    EXPECT_EQ(loopsPerSecond, 0);
    EXPECT_EQ(roundCount, 0);
    EXPECT_EQ(roundNumber, 0);
    EXPECT_TRUE(engineLabel.empty());
    EXPECT_TRUE(AllZero(player1));  // the names are ten zero bytes
    EXPECT_TRUE(AllZero(player2));
    EXPECT_EQ(gravity + bonusFactor + screenWidth + screenHeight, 0);
    EXPECT_TRUE(AllZero(terrainColours));
    EXPECT_EQ(skyLayer | terrainLayer | composeImage | terrainMask | screenImage | shieldLayer, 0);
    EXPECT_EQ(wind, 0);
    EXPECT_TRUE(AllZero(shots));
    EXPECT_EQ(blastRadius + shotCount + turnState + matchOver + terrainTop, 0);
    EXPECT_TRUE(AllZero(weaponStock1));
    EXPECT_TRUE(AllZero(weaponStock2));
    EXPECT_EQ(musicHandle | effectHandle, 0);
    EXPECT_EQ(mirvActive + debugMode, 0);

    // Off-screen pictures are gone; the screen picture stays until the next game.
    EXPECT_EQ(gfx_picture(offscreen), nullptr);
    EXPECT_NE(gfx_picture(shown), nullptr);
    EXPECT_EQ(gfx_screen_handle(), shown);
  });
}

TEST(Reset, ClosesOpenFiles) {
  TempGameFolder folder;
  folder.write("Data/a.txt", "x\r\n");
  RunHeadless([] {
    file_open("Data\\a.txt", FileMode::Input, 1);
    ResetState();
    file_open("Data\\a.txt", FileMode::Input, 1);  // would be "File already open"
    file_close();
  });
  for (const ErrorRecord& error : err_history()) EXPECT_NE(error.number, ERR_FILE_ALREADY_OPEN);
}

struct FinalCase {
  int16_t score1;
  int16_t score2;
  const char* winnerLine;
  bool humiliation;
};

class FinalScreen : public ::testing::TestWithParam<FinalCase> {};

TEST_P(FinalScreen, PrintsScoresWinnerAndTheCue) {
  const FinalCase c = GetParam();
  TempGameFolder folder;  // no sound files: the cue reports its file on line 5
  RunHeadless([c] {
    ResetState();
    player1.name = std::string("Player 1");
    player2.name = std::string("COMPUTER");
    player1.score = c.score1;
    player2.score = c.score2;
    screenImage = img_new(1920, 1080, 32);
    gfx_screen(screenImage);
    gfx_line(0, 0, 1919, 1079, 0xFF0000FFu, LINE_FILLED_BOX);  // the battlefield behind
    txt_locate(30, 5);  // the final screen starts at row 1 wherever the cursor was
    EndGame();
    EXPECT_EQ(screen_row_text(screenImage, 1), "Player 1   SCORE: " + std::to_string(c.score1));
    EXPECT_EQ(screen_row_text(screenImage, 2), "COMPUTER   SCORE: " + std::to_string(c.score2));
    // The blank after each score is a printed cell; the battlefield shows after it.
    for (int row = 0; row < 2; ++row) {
      EXPECT_EQ(PixelAt(screenImage, 19 * 8, row * 16), 0xFF000000u);
      EXPECT_EQ(PixelAt(screenImage, 20 * 8, row * 16), 0xFF0000FFu);
    }
    EXPECT_EQ(screen_row_text(screenImage, 3), "");
    EXPECT_EQ(screen_row_text(screenImage, 4), c.winnerLine);
    EXPECT_EQ(screen_row_text(screenImage, 5),
              c.humiliation ? "ERROR WITH FILE:Sounds\\Humiliation.sfx" : "");
  });
}

INSTANTIATE_TEST_SUITE_P(
    Scores, FinalScreen,
    ::testing::Values(FinalCase{3, 1, "Player 1   WINS!!!", false},
                      FinalCase{0, 0, "DRAW!!!", true},
                      FinalCase{2, 2, "DRAW!!!", false},
                      FinalCase{0, 3, "COMPUTER   WINS!!!", true}));

TEST(FinalScreen, NegativeScoreHasNoLeadingBlank) {
  TempGameFolder folder;
  RunHeadless([] {
    ResetState();
    player1.name = std::string("A");
    player1.score = -2;
    player2.score = 1;
    screenImage = img_new(1920, 1080, 32);
    gfx_screen(screenImage);
    ShowFinalScreen();
    EXPECT_EQ(screen_row_text(screenImage, 1), "A          SCORE:-2");
  });
}

TEST(BusyWait, ReturnsForEveryBound) {
  // floor(b) passes: nothing to observe but that each bound returns.
  for (float lps : {0.0f, -5.0f, 3.0f, 1000.0f, std::numeric_limits<float>::quiet_NaN()}) {
    loopsPerSecond = lps;
    BusyWait(4);
  }
  loopsPerSecond = 0;
  SUCCEED();
}
