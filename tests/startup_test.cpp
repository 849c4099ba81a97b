// The start-up of every game and the two configuration files.
#include <gtest/gtest.h>

#include <vector>

#include "frontend/settings.h"
#include "frontend/startup.h"
#include "game/state.h"
#include "platform/err.h"
#include "platform/numtext.h"
#include "platform/sys.h"
#include "platform/gfx.h"
#include "tests/support/game_fixture.h"

// Checks start-up by writing Engine.ini and Settings.inf into a temporary folder, running
// InitEngine headless, then comparing globals, screen rows, recorded errors and the files left
// behind. The first line of Engine.ini picks the mode, and Settings.inf fills the shared game
// state in a fixed field order. That state is global, so each headless run calls ResetState first;
// calling it again between a write and a read proves that the values came from the file.
// ErrorNumbers keeps the order of the history, which the failure tests depend on.
static std::vector<int> ErrorNumbers() {
  std::vector<int> numbers;
  for (const ErrorRecord& error : err_history()) numbers.push_back(error.number);
  return numbers;
}

// INSTALL measures the loop count, writes Settings.inf, changes the mode to NORMAL and goes on to
// read the new file.
TEST(InitEngine, FirstRunMeasuresWritesAndReadsBack) {
  TempGameFolder folder;
  folder.write("Data/Engine.ini", "INSTALL\r\nTest label\r\n");
  float measured = 0;
  RunHeadless([&measured] {
    ResetState();
    InitEngine();
    // Taken after the read-back, so it is already rounded to the digits in the file and the second
    // run can compare it exactly.
    measured = loopsPerSecond;
    EXPECT_GT(loopsPerSecond, 0);
    EXPECT_EQ(roundCount, 15);
    EXPECT_EQ(player1.name.str(), "Player 1  ");
    EXPECT_EQ(player2.name.str(), "COMPUTER  ");
    EXPECT_EQ(player1.money, 2000);
    EXPECT_EQ(player2.money, 2000);
    EXPECT_EQ(gfx_screen_mode(), SCREEN_MODE_VGA16);
    EXPECT_TRUE(sys_fullscreen_wanted());
    EXPECT_EQ(screen_row_text(0, 1), "                            QUORL6 ENGINE INIT...");
    EXPECT_EQ(PixelAt(0, 639, 15), 4u);  // the band runs to the last column
    EXPECT_EQ(PixelAt(0, 0, 0), 4u);  // the red band
    EXPECT_EQ(screen_row_text(0, 2), "Test label");
    EXPECT_EQ(screen_row_text(0, 3), "");
    EXPECT_EQ(screen_row_text(0, 4), "SETTING UP FOR FIRST TIME USE, PLEASE WAIT...");
    EXPECT_EQ(screen_row_text(0, 5), numtext_single(loopsPerSecond));
  });
  EXPECT_TRUE(err_history().empty());
  // The first-run file holds names without padding and a seventh line; the ten-character padding
  // seen above exists only in memory.
  EXPECT_EQ(folder.read("Data/Settings.inf"),
            "15\r\n" + numtext_single(measured) + " \r\nPlayer 1\r\nCOMPUTER\r\n2000\r\n2000\r\n10\r\n");
  EXPECT_EQ(folder.read("Data/Engine.ini"), "NORMAL\r\nTest label\r\n");

  // The next start-up loads the saved count without measuring again.
  RunHeadless([measured] {
    ResetState();
    InitEngine();
    EXPECT_EQ(loopsPerSecond, measured);
    EXPECT_EQ(roundCount, 15);
    EXPECT_EQ(screen_row_text(0, 4), "");
  });
}

// A row holds 80 characters, so the 84-character label fills row 2 and leaves MORE on row 3.
TEST(InitEngine, LongLabelContinuesOnTheNextRow) {
  TempGameFolder folder;
  const std::string label = std::string(80, 'L') + "MORE";
  folder.write("Data/Engine.ini", "NORMAL\r\n" + label + "\r\n");
  folder.write("Data/Settings.inf", "15\r\n1\r\nA\r\nB\r\n1\r\n2\r\n");
  RunHeadless([] {
    ResetState();
    InitEngine();
    EXPECT_EQ(std::string(80, 'L'), screen_row_text(0, 2));
    EXPECT_EQ("MORE", screen_row_text(0, 3));
    EXPECT_EQ("", screen_row_text(0, 4));
    EXPECT_EQ(15, roundCount);
  });
  EXPECT_TRUE(err_history().empty());
}

TEST(SettingsFile, LargeCountIsWrittenWithSevenDigits) {
  TempGameFolder folder;
  RunHeadless([] {
    ResetState();
    // A float holds 12345678 exactly; the loss comes from the text, 1.234568E+07, which reads back
    // as 12345680.
    loopsPerSecond = 12345678;
    WriteFirstRunSettings();
    ResetState();
    ReadSettingsFile();
    EXPECT_EQ(loopsPerSecond, 12345680);
  });
  EXPECT_EQ(folder.read("Data/Settings.inf").substr(0, 20), "15\r\n 1.234568E+07 \r\n");
}

// Unlike the first-run file, this one has six lines, padded names and a blank on both sides of a
// number; a minus sign takes the place of the leading blank.
TEST(SettingsFile, StartFormKeepsPaddingAndReadsBack) {
  TempGameFolder folder;
  RunHeadless([] {
    ResetState();
    roundCount = 15;
    loopsPerSecond = 0.5;
    player1.name = std::string("Player 1");
    // Without the quotes the comma would end the field when it is read back.
    player2.name = std::string("Al, Jr");  // typed inside double quotes
    player1.money = 2000;
    player2.money = -3;
    WriteSettingsFile();
    ResetState();
    ReadSettingsFile();
    EXPECT_EQ(roundCount, 15);
    EXPECT_EQ(loopsPerSecond, 0.5);
    EXPECT_EQ(player1.name.str(), "Player 1  ");
    EXPECT_EQ(player2.name.str(), "Al, Jr    ");
    EXPECT_EQ(player1.money, 2000);
    EXPECT_EQ(player2.money, -3);
  });
  EXPECT_TRUE(err_history().empty());
  EXPECT_EQ(folder.read("Data/Settings.inf"),
            " 15 \r\n .5 \r\nPlayer 1  \r\n\"Al, Jr    \"\r\n 2000 \r\n-3 \r\n");
}

TEST(SettingsFile, FieldTexts) {
  EXPECT_EQ(SettingsFieldText("Player 1  "), "Player 1  ");
  EXPECT_EQ(SettingsFieldText("a,b"), "\"a,b\"");
  // An opening quote already in the text is kept and only the closing one is added; a quote
  // further in, as in the next line, needs no quoting.
  EXPECT_EQ(SettingsFieldText("\"odd"), "\"odd\"");
  EXPECT_EQ(SettingsFieldText("in\"side"), "in\"side");
  EXPECT_EQ(SettingsFieldText(""), "");
  // The literal is split because C and D are hex digits and would otherwise join the \x1a escape.
  // That byte is dropped from the field.
  EXPECT_EQ(SettingsFieldText("AB\x1a" "CD"), "ABCD");
  EXPECT_EQ(SettingsFieldText("Ann\r\nBob"), "\"Ann\r\nBob\"");
  EXPECT_EQ(SettingsFieldText("lone\r"), "\"lone\r\"");
  EXPECT_EQ(SettingsFieldText("lone\n"), "\"lone\n\"");
}

struct StartupCase {
  const char* name;
  const char* engine;    // Engine.ini, or nullptr for none
  const char* settings;  // Settings.inf, or nullptr for none
  // Compared whole, so both the order and the number of errors matter.
  std::vector<int> errors;
  float rounds;
  // Zero bytes mean the name was never assigned; an empty line in the file gives ten blanks
  // instead.
  const char* name1;     // nullptr: ten zero bytes
  // The sixth and last field read, so it shows whether reading went on to the end after an earlier
  // problem.
  double money2;
};

class StartupFailure : public ::testing::TestWithParam<StartupCase> {};

TEST_P(StartupFailure, GoesOnAfterEachError) {
  const StartupCase c = GetParam();
  TempGameFolder folder;
  if (c.engine) folder.write("Data/Engine.ini", c.engine);
  if (c.settings) folder.write("Data/Settings.inf", c.settings);
  RunHeadless([c] {
    ResetState();
    InitEngine();
    EXPECT_EQ(roundCount, c.rounds);
    EXPECT_EQ(player1.name.str(), c.name1 ? std::string(c.name1) : std::string(10, '\0'));
    EXPECT_EQ(player2.money, c.money2);
  });
  EXPECT_EQ(ErrorNumbers(), c.errors);
}

static const std::vector<int> NONE;
// Without Engine.ini the mode stays unknown, so the 15 in Settings.inf is never loaded. EndsEarly
// has three of six fields, hence three errors. Text that is no number gives 0 without an error. In
// BlankThenText the blank ends the number: 15 goes to the rounds, Bob to the loop count as 0, and
// 3 becomes the first name. 1E39 is too large for a float, so the rounds stay 0 while later fields
// still load.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartupFailure,
    ::testing::Values(
        StartupCase{"NoEngineFile", nullptr, " 15 \r\n", {53, 52, 52}, 0, nullptr, 0},
        StartupCase{"NoSettingsFile", "NORMAL\r\nL\r\n", nullptr, {53, 52, 52, 52, 52, 52, 52}, 0, nullptr, 0},
        StartupCase{"EndsEarly", "NORMAL\r\nL\r\n", " 7 \r\n 100 \r\nAnn\r\n", {62, 62, 62}, 7, "Ann       ", 0},
        StartupCase{"EmptyLines", "NORMAL\r\nL\r\n", "\r\n\r\n\r\n\r\n\r\n\r\n", NONE, 0, "          ", 0},
        StartupCase{"NotANumber", "NORMAL\r\nL\r\n", "many\r\n9\r\nA\r\nB\r\nlots\r\n5\r\n", NONE, 0, "A         ", 5},
        StartupCase{"BlankThenText", "NORMAL\r\nL\r\n", " 15 Bob\r\n3\r\nCy\r\n1\r\n2\r\n", NONE, 15, "3         ", 2},
        StartupCase{"Overflow", "NORMAL\r\nL\r\n", "1E39\r\n1\r\nA\r\nB\r\n1\r\n2\r\n", {6}, 0, "A         ", 2},
        StartupCase{"ModeInOtherCase", "normal\r\nL\r\n", " 15 \r\n", NONE, 0, nullptr, 0},
        StartupCase{"SeventhLineIgnored", "NORMAL\r\nL\r\n", "15\r\n1\r\nA\r\nB\r\n1\r\n2\r\n10\r\n", NONE, 15, "A         ", 2}),
    [](const ::testing::TestParamInfo<StartupCase>& info) { return std::string(info.param.name); });

TEST(InitEngine, SettingsFileCannotBeWritten) {
  TempGameFolder folder;
  folder.write("Data/Engine.ini", "INSTALL\r\nL\r\n");
  // A directory with the file's name makes the open fail.
  std::filesystem::create_directory(folder.root() / "Data" / "Settings.inf");  // not a file
  RunHeadless([] {
    ResetState();
    InitEngine();
  });
  const std::vector<int> numbers = ErrorNumbers();
  // Stops the test here if the list is too short for the indexes below.
  ASSERT_GE(numbers.size(), 8u);
  // The failed open, seven failed writes, then the normal mode's failed reads.
  EXPECT_NE(numbers[0], 52);
  for (int i = 1; i <= 7; ++i) EXPECT_EQ(numbers[i], 52);
  // The mode changes even though no settings were saved, so the next start does not measure again.
  EXPECT_EQ(folder.read("Data/Engine.ini"), "NORMAL\r\nL\r\n");
}

// QUIT is the input that leaves the soundboard; the settings then load as in the normal mode, and
// Engine.ini keeps its mode for the next start.
TEST(InitEngine, SoundboardLeavesInTheNormalMode) {
  TempGameFolder folder;
  folder.write("Data/Engine.ini", "SOUNDBOARD\r\nL\r\n");
  folder.write("Data/Settings.inf", "3\r\n1\r\nA\r\nB\r\n1\r\n2\r\n");
  RunHeadless([] {
    ResetState();
    InitEngine();
    EXPECT_EQ(roundCount, 3);
  }, "QUIT\n");
  EXPECT_EQ(folder.read("Data/Engine.ini"), "SOUNDBOARD\r\nL\r\n");
}
