// The title menu, the OPTIONS screen, START's settings file, the sound-test
// console and the exit screen, played headless with key scripts and read
// back from the sixteen-colour page.
#include <gtest/gtest.h>

#include "frontend/exit_screen.h"
#include "frontend/menu.h"
#include "frontend/soundboard.h"
#include "game/state.h"
#include "platform/gfx.h"
#include "platform/kbd.h"
#include "platform/picture.h"
#include "platform/sys.h"
#include "tests/support/game_fixture.h"
#include "tests/support/screen_text.h"

namespace {

// A menu as RunGame sets it up: the page, the label, the settings loaded.
void PrepareMenu() {
  ResetState();
  gfx_screen(SCREEN_MODE_VGA16);
  engineLabel = "TEST BUILD";
  roundCount = 15;
  loopsPerSecond = 0;  // the dot's legs then take no time
  player1.name = "Player 1";
  player2.name = "COMPUTER";
  player1.money = 2000;
  player2.money = 2000;
  player1.red = 255;
  player2.red = 150;
  player2.blue = 200;
}

std::string Row(int row) { return screen_row_text(0, row); }

// The palette index of the visible page at a pixel.
uint32_t PagePixel(int x, int y) {
  Picture* page = gfx_picture(gfx_screen_handle());
  return page->pixels[static_cast<std::size_t>(y) * page->width + x];
}

// True when the cell at (row, column) holds a glyph pixel of that colour.
bool CellHasColour(int row, int column, uint32_t colour) {
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 8; ++x) {
      if (PagePixel((column - 1) * 8 + x, (row - 1) * 16 + y) == colour) return true;
    }
  }
  return false;
}

// Runs the menu headless with the keys; true when it returned (START).
bool RunMenu(const std::string& keys, int expectedExit = 0) {
  bool returned = false;
  EXPECT_EQ(expectedExit, RunHeadless(
                              [&] {
                                PrepareMenu();
                                RunMainMenu();
                                returned = true;
                              },
                              keys));
  return returned;
}

}  // namespace

TEST(TitleMenu, StartWritesTheSettingsAndLeavesTheTitleScreen) {
  TempGameFolder folder;
  // OPTIONS, ROUNDS: 7, PLAYER1 NAME: ANNA, back with Q, START.
  const std::string keys =
      "{DOWN}{SPACE}{SPACE}7{ENTER}{DOWN}{SPACE}ANNA{ENTER}q{SPACE}";
  ASSERT_TRUE(RunMenu(keys));
  EXPECT_EQ(7.0f, roundCount);
  EXPECT_EQ("ANNA      ", player1.name.str());
  EXPECT_EQ(" 7 \r\n 0 \r\nANNA      \r\nCOMPUTER  \r\n 2000 \r\n 2000 \r\n", folder.read("Data/Settings.inf"));

  // The title screen as START left it.
  EXPECT_EQ(std::string(39, ' ') + "QUORL 6", Row(1));
  EXPECT_EQ(std::string(66, ' ') + "TEST BUILD", Row(2));
  EXPECT_EQ("START", Row(5));
  EXPECT_EQ("OPTIONS", Row(6));
  EXPECT_EQ("Q - BACK", Row(27));
  EXPECT_EQ("SPACEBAR - SELECT", Row(28));
  EXPECT_TRUE(CellHasColour(5, 1, 4));   // selected: START
  EXPECT_TRUE(CellHasColour(6, 1, 7));
  // The band: pixel rows 0 to 15 red across the whole width, title in white.
  for (int x : {0, 200, 639}) {
    for (int y : {0, 7, 15}) EXPECT_EQ(4u, PagePixel(x, y)) << x << "," << y;
  }
  EXPECT_EQ(0u, PagePixel(320, 16));
  EXPECT_TRUE(CellHasColour(1, 40, 15));
  EXPECT_EQ(10, player1.x);
  EXPECT_EQ(600, player2.x);
}

TEST(TitleMenu, OptionsScreenShowsValuesAndWrapsTheSelection) {
  TempGameFolder folder;
  // OPTIONS, then up on ROUNDS selects PLAYER2 NAME.
  RunMenu("{UP}{SPACE}{UP}{IDLE}{CLOSE}");
  EXPECT_EQ(std::string(39, ' ') + "OPTIONS", Row(2).substr(0, 46));
  EXPECT_EQ("ROUNDS ( 15 )", Row(5));
  EXPECT_EQ("PLAYER1 NAME (Player 1  )", Row(6));
  EXPECT_EQ("PLAYER2 NAME (COMPUTER  )", Row(7));
  EXPECT_EQ("NOTE: TO PLAY SINGLE PLAYER NAME PLAYER 2 COMPUTER", Row(15));
  EXPECT_TRUE(CellHasColour(7, 1, 4));    // PLAYER2 NAME selected
  EXPECT_TRUE(CellHasColour(5, 1, 7));
  EXPECT_TRUE(CellHasColour(5, 10, 2));   // the value in colour 2
  EXPECT_FALSE(folder.read("Data/Settings.inf").size());
}

TEST(TitleMenu, HeaderLabelMovesToRowThreeWhenItDoesNotFitFromColumn67) {
  struct Case {
    std::string label;
    std::string row2, row3;
  };
  const Case cases[] = {
      {"", "", ""},
      {"FOURTEEN CHARS", std::string(66, ' ') + "FOURTEEN CHARS", ""},
      {"FIFTEEN CHARS..", "", "FIFTEEN CHARS.."},
  };
  for (const Case& c : cases) {
    RunHeadless([&c] {
      PrepareMenu();
      engineLabel = c.label;
      DrawMenuHeader();
      EXPECT_EQ(c.row2, Row(2)) << c.label;
      EXPECT_EQ(c.row3, Row(3)) << c.label;
      EXPECT_EQ("Q - BACK", Row(27)) << c.label;
    });
  }
}

TEST(TitleMenu, RoundsInputRefusesWhatIsNotANumberAndEmptyGivesZero) {
  TempGameFolder folder;
  RunMenu("{DOWN}{SPACE}{SPACE}x{ENTER}{DOWN}{DOWN}{SPACE}ABC,DEFGHIJKL{ENTER}{IDLE}{CLOSE}");
  EXPECT_EQ(0.0f, roundCount);
  EXPECT_EQ("ROUNDS ( 0 )", Row(5));
  EXPECT_EQ("ABCDEFGHIJ", player2.name.str());  // the comma and the 11th key refused
  EXPECT_EQ("", Row(13));  // the input line is blanked
  // After the input the highlight is back on ROUNDS.
  EXPECT_TRUE(CellHasColour(5, 1, 4));
  EXPECT_TRUE(CellHasColour(7, 1, 7));
}

TEST(TitleMenu, QuitLeavesThroughTheExitScreenWithoutSaving) {
  TempGameFolder folder;
  EXPECT_FALSE(RunMenu("{DOWN}{SPACE}{SPACE}9{ENTER}q{IDLE}Q{IDLE}x"));
  EXPECT_FALSE(std::filesystem::exists(folder.root() / "Data/Settings.inf"));
  EXPECT_FALSE(sys_fullscreen_wanted());
}

TEST(ExitScreen, CreditsRowsColoursAndThePrompt) {
  TempGameFolder folder;
  EXPECT_EQ(0, RunHeadless(
                   [] {
                     PrepareMenu();
                     ShowExitScreen();
                   },
                   "{IDLE}{SHOT}x"));
  // Row texts keep their widths: row 1 is three pieces of 33, 13 and 34.
  EXPECT_EQ(std::string(20, ' ') + "GAME MADE BY  QUORL6 TEAM  (C) 2026 QUORL6", Row(1));
  EXPECT_EQ("", Row(2));
  EXPECT_EQ("THIS IS A REMAKE OF A GAME I MADE BACK IN 1997.", Row(3));
  EXPECT_EQ("USING SOME OpenGL CODE AND OpenAL FOR AUDIO.", Row(4));
  EXPECT_EQ(40u, Row(5).size());
  EXPECT_EQ("NEXT PROJECT WILL BE A TRELLUX MMO", Row(6));
  EXPECT_EQ("", Row(7));
  EXPECT_EQ("E-MAIL QUORL6@EXAMPLE.ORG", Row(8));
  EXPECT_EQ("Press any key to continue", Row(30));
  // Bands: red, blue, red on row 1; red on rows 2 to 9; black from row 10.
  EXPECT_EQ(4u, PagePixel(0, 0));
  EXPECT_EQ(1u, PagePixel(33 * 8, 0));
  EXPECT_EQ(4u, PagePixel(46 * 8, 0));
  EXPECT_EQ(4u, PagePixel(639, 8 * 16 + 15));
  EXPECT_EQ(0u, PagePixel(0, 9 * 16));
  EXPECT_TRUE(CellHasColour(1, 22, 14));  // yellow text
  EXPECT_TRUE(CellHasColour(3, 1, 15));
}

TEST(ExitScreen, KeysTypedBeforeThePromptDoNotEndIt) {
  TempGameFolder folder;
  RunOptions options;
  // A key already waiting is discarded; the run then needs a new key, which
  // never comes, so only the time limit ends it.
  EXPECT_EQ(SYS_EXIT_TIME_LIMIT, [&] {
    sys_reset();
    options.headless = true;
    options.virtualClock = true;
    options.sound = false;
    options.timeLimit = 50;
    return sys_run(
        [] {
          PrepareMenu();
          kbd_push_key('a', 0);
          ShowExitScreen();
        },
        options);
  }());
}

TEST(Soundboard, PlaysCommandsUntilQuitInAnyCase) {
  TempGameFolder folder;
  folder.write("Sounds/Menu.sfx", SilentWav());
  std::string mode = "SOUNDBOARD";
  EXPECT_EQ(0, RunHeadless(
                   [&] {
                     PrepareMenu();
                     RunSoundboard(mode);
                   },
                   "MENU{ENTER}menu{ENTER}{ENTER}QuIt{ENTER}"));
  EXPECT_EQ("NORMAL", mode);
  EXPECT_EQ("QUORL 6 SOUNDBOARD", Row(1));
  EXPECT_EQ("ENTER SOUNDBOARD COMMAND: QuIt", Row(2));
  EXPECT_EQ(0u, Row(3).rfind("ERROR WITH FILE:", 0));  // "QuIt" is no key: it beeps
}

TEST(Soundboard, EndInLowerCaseEndsTheProgram) {
  TempGameFolder folder;
  bool returned = false;
  std::string mode = "SOUNDBOARD";
  EXPECT_EQ(0, RunHeadless(
                   [&] {
                     PrepareMenu();
                     RunSoundboard(mode);
                     returned = true;
                   },
                   "end{ENTER}"));
  EXPECT_FALSE(returned);
  EXPECT_EQ("SOUNDBOARD", mode);
}
