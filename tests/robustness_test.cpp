// The whole game, headless: one whole scripted match from the title menu to
// the credits, and the game against broken settings files, floods of key
// presses and the window closed at every stage of a game. Every run has a
// time limit on its clock and on real time, so a hang fails instead of
// blocking. (Missing game files: missing_files_test.cpp.)
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "game/cues.h"
#include "game/loop.h"
#include "game/state.h"
#include "platform/err.h"
#include "platform/file.h"
#include "platform/fixed_text.h"
#include "platform/gfx.h"
#include "platform/kbd.h"
#include "platform/snd.h"
#include "platform/sys.h"
#include "tests/support/game_fixture.h"
#include "tests/support/screen_text.h"
#include "tests/support/whole_game.h"

namespace {

// ---- A whole match ----

// Also runs in the sanitizer build.
TEST(WholeGame, ScriptedMatchFromTitleMenuToCredits) {
  GameFolder game;
  ASSERT_EQ(RunGameScript(MatchScript("", true), 600, game.folder.root().string()), 0) << sys_position();
  EXPECT_EQ(ErrorList(), "");
  EXPECT_EQ(game.read("Data/Settings.inf"), " 2 \r\n 200 \r\nAnna      \r\nBob       \r\n 2000 \r\n 2000 \r\n");
  EXPECT_EQ(game.read("Data/Engine.ini"), NORMAL_ENGINE);
  EXPECT_FALSE(sys_fullscreen_wanted());  // the credits turned full screen off

  const std::vector<std::string> final = ShotText("final");
  ASSERT_GE(final.size(), 4u);
  EXPECT_EQ(final[0].substr(0, 19), "Anna       SCORE: 0");
  EXPECT_EQ(final[1].substr(0, 19), "Bob        SCORE: 2");
  EXPECT_EQ(final[3].substr(0, 18), "Bob        WINS!!!");
  EXPECT_FALSE(RowsShow(final, "ERROR WITH FILE:"));
  EXPECT_TRUE(RowsShow(ShotText("aim"), "PLAYER 1 ENTER ANGLE:"));
  EXPECT_TRUE(RowsShow(ShotText("options"), "ROUNDS ( 2 )"));
}

// ---- Broken settings files ----

// The settings as the start-up left them.
struct Loaded {
  float rounds, loops;
  std::string name1, name2;
  double money1, money2;
};

Loaded LoadedNow() {
  return {roundCount, loopsPerSecond, player1.name.str(), player2.name.str(), player1.money, player2.money};
}

void ExpectLoaded(const Loaded& got, const Loaded& expected) {
  EXPECT_EQ(got.rounds, expected.rounds);
  EXPECT_EQ(got.loops, expected.loops);
  EXPECT_EQ(got.name1, expected.name1);
  EXPECT_EQ(got.name2, expected.name2);
  EXPECT_EQ(got.money1, expected.money1);
  EXPECT_EQ(got.money2, expected.money2);
}

// The six fields of a settings file, read as the start-up reads them.
Loaded ReadBack(const std::string& bytes) {
  std::size_t pos = 0;
  Loaded values{};
  double number = 0;
  file_read_number_field(bytes, pos, NumberType::Single, number);
  values.rounds = float(number);
  file_read_number_field(bytes, pos, NumberType::Single, number);
  values.loops = float(number);
  FixedText<10> name;
  file_read_text_field(bytes, pos, values.name1);
  name.assign(values.name1);
  values.name1 = name.str();
  file_read_text_field(bytes, pos, values.name2);
  name.assign(values.name2);
  values.name2 = name.str();
  file_read_number_field(bytes, pos, NumberType::Double, values.money1);
  file_read_number_field(bytes, pos, NumberType::Double, values.money2);
  return values;
}

// Random bytes of every value, the same in every run.
std::string RandomBytes(std::size_t count, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(count, '\0');
  for (char& c : bytes) c = char(generator() & 0xFF);
  return bytes;
}

const std::string MEGABYTE_NINES(1 << 20, '9');
const std::string MEGABYTE_LETTERS(1 << 20, 'x');

// START, a stage, a shot onto the firing tank; the window is closed a
// second after the round's end (in the shop, or in the final wait).
const std::string START_AND_SHOOT = START + "Y" + SELF_SHELL + "{WAIT 4000}{CLOSE}";

// Each file is read field by field (end of file, overflow, a field passed
// over), the match goes on with what was read, and what START saves reads
// back as the same values.
TEST(BrokenSettings, SettingsFileContents) {
  const std::string BLANKS(10, ' ');
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<int> errors;
    Loaded expected;
  };
  const Case cases[] = {
      {"empty", "", {62, 62, 62, 62, 62, 62}, {0, 0, BLANKS, BLANKS, 0, 0}},
      {"1 MB of digits, no line end", MEGABYTE_NINES, {6, 62, 62, 62, 62, 62}, {0, 0, BLANKS, BLANKS, 0, 0}},
      {"1 MB after a number", "7" + MEGABYTE_LETTERS + "\r\n 200 \r\nAnn\r\nBob\r\n5\r\n6\r\n", {},
       {7, 200, "Ann       ", "Bob       ", 5, 6}},
      {"1 MB name", " 2 \r\n 200 \r\n" + MEGABYTE_LETTERS + "\r\nBob\r\n5\r\n6\r\n", {},
       {2, 200, "xxxxxxxxxx", "Bob       ", 5, 6}},
      {"out of range", "1E39\r\n-5\r\nAnn\r\nBob\r\n1D309\r\n-1D400\r\n", {6, 6, 6},
       {0, -5, "Ann       ", "Bob       ", 0, 0}},
      // A quote never closed takes the line ends into the name; saved
      // quoted, the name reads back whole and the money stays in place.
      {"unclosed quote", " 2 \r\n 200 \r\n\"Ann\r\nBob\r\n 100 \r\n 300 \r\n", {62, 62, 62},
       {2, 200, "Ann\r\nBob\r\n", BLANKS, 0, 0}},
      {"hexadecimal, long and negative", "&HF\r\n-0\r\n\"Jo, Ann\"\r\n  Bob  \r\n-300\r\n99999999999999999999\r\n",
       {}, {15, 0, "Jo, Ann   ", "Bob       ", -300, 1e20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameFolder game(NORMAL_ENGINE, c.bytes);
    if (c.bytes.empty()) game.write("Data/Settings.inf", "");
    ASSERT_EQ(RunGameScript("{IDLE}{CLOSE}"), 0) << sys_position();
    EXPECT_EQ(ErrorNumbers(), c.errors) << ErrorList();
    ExpectLoaded(LoadedNow(), c.expected);

    // The match goes on with them; START saved them so that they read back.
    ASSERT_EQ(RunGameScript(START_AND_SHOOT), 0) << sys_position();
    ExpectLoaded(ReadBack(game.read("Data/Settings.inf")), c.expected);
  }
}

TEST(BrokenSettings, RandomBytesInEitherFile) {
  for (unsigned seed = 1; seed <= 4; seed++) {
    for (const char* file : {"Data/Settings.inf", "Data/Engine.ini"}) {
      SCOPED_TRACE(std::string(file) + " seed " + std::to_string(seed));
      GameFolder game;
      game.write(file, RandomBytes(4096, seed));
      ASSERT_EQ(RunGameScript(START_AND_SHOOT), 0) << sys_position();
      for (int number : ErrorNumbers()) EXPECT_TRUE(number == 62 || number == 6) << ErrorList();
    }
  }
}

TEST(BrokenSettings, EngineFileContents) {
  const std::string longLabel = std::string(1 << 16, 'L');  // printed: 820 rows
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<int> errors;
    bool loaded;
  };
  const Case cases[] = {
      {"empty", "", {62, 62}, false},
      {"1 MB mode word", MEGABYTE_LETTERS, {62}, false},
      {"mode in lower case", "normal\r\nRobust\r\n", {}, false},
      {"64 kB label", "NORMAL\r\n" + longLabel, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameFolder game(c.bytes);
    ASSERT_EQ(RunGameScript("{IDLE}{CLOSE}"), 0) << sys_position();
    EXPECT_EQ(ErrorNumbers(), c.errors) << ErrorList();
    EXPECT_EQ(roundCount, c.loaded ? 2 : 0);
    EXPECT_EQ(player2.name.str(), c.loaded ? "Bob       " : std::string(10, '\0'));
  }
}

// Ctrl+Z typed into a name (a key the line editor takes) is left out of the
// saved file: as the end-of-file byte it would lose player 2's name and both
// players' money at the next start-up.
TEST(BrokenSettings, NameTypedWithCtrlZSavesTheOtherSettings) {
  GameFolder game;
  ASSERT_EQ(RunGameScript("{DOWN}{SPACE}{DOWN}{SPACE}AB{CHR 26}CD{ENTER}q" + START + "{IDLE}{CLOSE}"), 0);
  ASSERT_EQ(RunGameScript("{IDLE}{CLOSE}"), 0);
  EXPECT_EQ(ErrorList(), "");
  ExpectLoaded(LoadedNow(), {2, 200, "ABCD      ", "Bob       ", 2000, 2000});
}

// A first run copies the label back whole, however long.
TEST(BrokenSettings, FirstRunKeepsALongLabel) {
  const std::string label(1 << 16, 'L');
  GameFolder game("INSTALL\r\n" + label + "\r\n", "");
  ASSERT_EQ(RunGameScript("{IDLE}{CLOSE}"), 0) << sys_position();
  EXPECT_EQ(ErrorList(), "");
  EXPECT_EQ(game.read("Data/Engine.ini"), "NORMAL\r\n" + label + "\r\n");
  EXPECT_EQ(roundCount, 15);
}

// ---- Saving without room ----

// While it lives, files may grow to `bytes` at most: a write beyond fails
// with EFBIG, as under "ulimit -f". The platform ignores SIGXFSZ, which
// would otherwise end the test.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limit = previous_;
    limit.rlim_cur = bytes;
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  }
  ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &previous_); }

 private:
  rlimit previous_{};
};

std::vector<std::string> DataFolder(const GameFolder& game) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(game.folder.root() / "Data"))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

const std::vector<std::string> DATA_FILES = {"Dirt.jpg", "Engine.ini", "Settings.inf", "sky2.jpg"};

// START cannot save: "Disk full" is reported once, in WriteSettingsFile, the
// old file stays byte for byte with nothing left beside it, and the next
// start reads it back. With no room at all the player goes on to the match;
// with room for one line, No in the dialog ends the program inside the save.
TEST(SaveWithoutRoom, StartKeepsTheOldSettings) {
  struct Case {
    const char* what;
    rlim_t room;
    std::string keys;
    bool matchStarts;
  };
  const Case cases[] = {
      {"no room, go on", 0, START + "{IDLE}{CLOSE}", true},
      {"one line, then No", 8, "{ERRORS STOP}" + START + "{IDLE}{CLOSE}", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameFolder game;
    {
      FileSizeLimit limit(c.room);
      ASSERT_EQ(RunGameScript(c.keys), 0) << sys_position();
    }
    EXPECT_EQ(ErrorList(), "61 Disk full in WriteSettingsFile; ");
    EXPECT_EQ(RowsShow(screen_text(0), "USE THIS STAGE (Y/N)?"), c.matchStarts);
    EXPECT_EQ(game.read("Data/Settings.inf"), TWO_ROUNDS);
    EXPECT_EQ(DataFolder(game), DATA_FILES);

    ASSERT_EQ(RunGameScript("{IDLE}{CLOSE}"), 0) << sys_position();
    EXPECT_EQ(ErrorList(), "");
    ExpectLoaded(LoadedNow(), {2, 200, "Player 1  ", "Bob       ", 2000, 2000});
  }
}

// A first run that cannot save names both routines, leaves the engine file
// as it was and makes no half settings file, so the next start runs the
// first-time set-up again.
TEST(SaveWithoutRoom, FirstRunTriesAgainAtTheNextStart) {
  const std::string INSTALL = "INSTALL\r\nRobust\r\n";
  GameFolder game(INSTALL, "");
  {
    FileSizeLimit limit(0);
    ASSERT_EQ(RunGameScript("{IDLE}{CLOSE}"), 0) << sys_position();
  }
  const std::vector<ErrorRecord> errors = err_history();
  ASSERT_GE(errors.size(), 3u) << ErrorList();
  EXPECT_EQ(errors[0].where, "WriteFirstRunSettings");
  EXPECT_EQ(errors[1].where, "WriteEngineFile");
  EXPECT_EQ(ErrorNumbers()[0], 61);
  EXPECT_EQ(ErrorNumbers()[1], 61);
  EXPECT_EQ(ErrorNumbers()[2], 53) << "the settings file was never made";
  EXPECT_EQ(game.read("Data/Engine.ini"), INSTALL);
  EXPECT_EQ(DataFolder(game), (std::vector<std::string>{"Dirt.jpg", "Engine.ini", "sky2.jpg"}));

  ASSERT_EQ(RunGameScript("{IDLE}{CLOSE}"), 0) << sys_position();
  EXPECT_EQ(ErrorList(), "");
  EXPECT_EQ(game.read("Data/Engine.ini"), NORMAL_ENGINE);
  EXPECT_EQ(roundCount, 15);
}

// ---- Key floods ----

// Twenty presses of one key at once in each screen: the ring keeps fifteen
// and loses the rest, and the screen takes the fifteen as typed keys.
TEST(KeyFlood, EachScreenTakesTheFifteenKeysTheRingHolds) {
  const std::string RICH = " 2 \r\n 200 \r\nPlayer 1\r\nBob\r\n 100000 \r\n 2000 \r\n";
  struct Case {
    const char* screen;
    std::string keys;
    std::function<void()> check;
  };
  const Case cases[] = {
      // Fifteen moves from START land on OPTIONS (twenty would land on START).
      {"title menu", "{FLOOD 20 DOWN}{IDLE}{SPACE}{IDLE}{CLOSE}",
       [] { EXPECT_EQ(screen_row_text(0, 5), "ROUNDS ( 2 )"); }},
      // Fifteen digits: a single-precision value of fifteen sevens.
      {"rounds input", "{DOWN}{SPACE}{SPACE}{FLOOD 20 7}{ENTER}{IDLE}{CLOSE}",
       [] { EXPECT_EQ(roundCount, 777777777777777.0f); }},
      // A name takes ten letters and refuses the rest.
      {"name input", "{DOWN}{SPACE}{DOWN}{SPACE}{FLOOD 20 A}{ENTER}{IDLE}{CLOSE}",
       [] { EXPECT_EQ(player1.name.str(), "AAAAAAAAAA"); }},
      // Keys other than Y and N are passed over.
      {"stage question", START + "{FLOOD 20 z}Y{IDLE}{CLOSE}",
       [] { EXPECT_EQ(screen_row_text(0, 1).substr(0, 21), "PLAYER 1 ENTER ANGLE:"); }},
      // The angle takes five ones; a sixth would leave 16 bits.
      {"angle input", START + "Y{FLOOD 20 1}{ENTER}{IDLE}{CLOSE}", [] { EXPECT_EQ(shots[1].angle, 11111); }},
      // Fifteen fives choose a weapon without stock; 0 and space fire the
      // shell, which ends the round.
      {"weapon choice", START + "Y90{ENTER}0{ENTER}{FLOOD 20 5}0{SPACE}{WAIT 4000}{CLOSE}",
       [] { EXPECT_EQ(player2.score, 1); }},
      // Fifteen purchases of five HEAVY SHELLs at $300.
      {"shop", START + "Y" + SELF_SHELL + "{IDLE}{FLOOD 20 1}{IDLE}{CLOSE}",
       [] {
         EXPECT_EQ(weaponStock1[1], 75);
         EXPECT_EQ(player1.money, 100000 + 100 - 15 * 300);
       }},
      // The credits' wait ends at the first key; the program ends with 0.
      {"credits", "Q{IDLE}{FLOOD 20 x}", [] { EXPECT_EQ(screen_row_text(0, 1).find("QUORL6 TEAM"), 34u); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    GameFolder game(NORMAL_ENGINE, RICH);
    ASSERT_EQ(RunGameScript(c.keys), 0) << sys_position();
    EXPECT_EQ(ErrorList(), "");
    c.check();
  }
}

// ---- The window closed ----

// Closing the window ends the program with exit code 0 at every stage of a
// game; the screen shows that the stage was reached.
TEST(WindowClosed, AtEveryStageTheProgramEndsWithCodeZero) {
  struct Case {
    const char* stage;
    std::string keys;
    std::string shows;  // a text on the visible screen when the window closed
  };
  const Case cases[] = {
      {"title menu", "{IDLE}{CLOSE}", "SPACEBAR - SELECT"},
      {"OPTIONS screen", "{DOWN}{SPACE}{IDLE}{CLOSE}", "ROUNDS ( 2 )"},
      {"rounds input", "{DOWN}{SPACE}{SPACE}1{IDLE}{CLOSE}", "ENTER ROUNDS TO PLAY 1"},
      {"stage question", START + "{IDLE}{CLOSE}", "USE THIS STAGE (Y/N)?"},
      {"angle input", START + "Y{IDLE}{CLOSE}", "PLAYER 1 ENTER ANGLE:"},
      {"velocity input", START + "Y90{ENTER}{IDLE}{CLOSE}", "PLAYER 1 ENTER VELOCITY:"},
      {"weapon choice", START + "Y90{ENTER}0{ENTER}{IDLE}{CLOSE}", "WEAPON (1 - 9): NORMAL SHELL - UL"},
      {"round's end", START + "Y" + SELF_SHELL + "{CLOSE}", ""},
      {"player 1's shop", START + "Y" + SELF_SHELL + "{IDLE}{CLOSE}", "YOU HAVE:"},
      {"player 2's shop", START + "Y" + SELF_SHELL + "0{IDLE}{CLOSE}", "YOU HAVE:"},
      {"second stage", START + "Y" + SELF_SHELL + "00{IDLE}{CLOSE}", "USE THIS STAGE (Y/N)?"},
      {"final screen", MatchScript("final"), "WINS!!!"},
      {"credits", "Q{IDLE}{CLOSE}", "QUORL6 TEAM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stage);
    GameFolder game;
    ASSERT_EQ(RunGameScript(c.keys), 0) << sys_position();
    EXPECT_EQ(ErrorList(), "");
    if (!c.shows.empty()) {
      bool shown = false;
      for (const std::string& row : screen_text(0)) shown = shown || row.find(c.shows) != std::string::npos;
      EXPECT_TRUE(shown) << c.shows;
    } else {
      EXPECT_EQ(turnState, PLAYER1_DESTROYED);
    }
  }
}

}  // namespace
