// The whole game, headless, against what a player's machine may throw at it:
// a game folder with one file missing (each picture, each sound, each track,
// each settings file, the whole Data folder), broken settings files, floods
// of key presses, the window closed at every stage of a game, and one whole
// scripted match from the title menu to the credits. Every run has a time
// limit on its clock and on real time, so a hang fails instead of blocking.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "game/cues.h"
#include "game/loop.h"
#include "game/state.h"
#include "platform/display/headless.h"
#include "platform/err.h"
#include "platform/gfx.h"
#include "platform/kbd.h"
#include "platform/snd.h"
#include "platform/sys.h"
#include "tests/support/game_fixture.h"
#include "tests/support/screen_text.h"

namespace {

namespace fs = std::filesystem;

// ---- Game folders and runs ----

// The folder that the build lays out.
fs::path BuiltGameFolder() { return QUORL6_GAME_FOLDER; }

const char* const MUSIC_FILES[] = {"Music/Intro.mp3",   "Music/Buy.mp3",     "Music/Track-1.mp3",
                                   "Music/Track-2.mp3", "Music/Track-3.mp3", "Music/Track-4.mp3",
                                   "Music/Track-5.mp3", "Music/Track-6.mp3", "Music/Track-7.mp3"};

// A sound table file name as it lies in the folder ("Sounds\Bo.sfx" -> "Sounds/Bo.sfx").
std::string SoundPath(const SoundEntry& entry) {
  std::string file = entry.file;
  return "Sounds/" + file.substr(file.find('\\') + 1);
}

// Two rounds, a small loop speed (short busy waits), two humans.
const std::string NORMAL_ENGINE = "NORMAL\r\nRobust\r\n";
const std::string TWO_ROUNDS = " 2 \r\n 200 \r\nPlayer 1\r\nBob\r\n 2000 \r\n 2000 \r\n";

// A temporary game folder with the built pictures and sounds; the music is
// the built tracks (`realMusic`) or short silent ones, which decode faster.
struct GameFolder {
  TempGameFolder folder;
  explicit GameFolder(bool realMusic = false, const std::string& engine = NORMAL_ENGINE,
                      const std::string& settings = TWO_ROUNDS) {
    const fs::path built = BuiltGameFolder();
    for (const char* picture : {"Data/sky2.jpg", "Data/Dirt.jpg"}) fs::copy_file(built / picture, folder.root() / picture);
    for (const SoundEntry& entry : SOUND_TABLE) fs::copy_file(built / SoundPath(entry), folder.root() / SoundPath(entry));
    for (const char* track : MUSIC_FILES) {
      if (realMusic) fs::copy_file(built / track, folder.root() / track);
      else folder.write(track, SilentWav(22050));
    }
    folder.write("Data/Engine.ini", engine);
    if (!settings.empty()) folder.write("Data/Settings.inf", settings);
  }
  void remove(const std::string& name) const { fs::remove_all(folder.root() / name); }
  std::string read(const std::string& name) const { return folder.read(name); }
  void write(const std::string& name, const std::string& bytes) const { folder.write(name, bytes); }
};

// Runs RunGame headless from a key script. The run's clock is virtual; a
// run that goes past `clockLimit` seconds of it, or 60 s of real time,
// ends with SYS_EXIT_TIME_LIMIT.
int RunGameScript(const std::string& keys, double clockLimit = 600, const std::string& shotFolder = "") {
  RunOptions options = HeadlessOptions(keys, clockLimit);
  options.realTimeLimit = 60;
  options.shotFolder = shotFolder;
  return RunHeadless([] { RunGame(); }, options);
}

// The numbers of the errors raised in the run, oldest first.
std::vector<int> ErrorNumbers() {
  std::vector<int> numbers;
  for (const ErrorRecord& e : err_history()) numbers.push_back(e.number);
  return numbers;
}

std::string ErrorList() {
  std::string list;
  for (const ErrorRecord& e : err_history()) list += std::to_string(e.number) + " " + e.text + " in " + e.where + "; ";
  return list;
}

// Key strokes: a human turn that drops a plain shell onto the firing tank,
// which ends the round; the title menu's START.
const std::string SELF_SHELL = "90{ENTER}0{ENTER}0{SPACE}";
const std::string START = "{SPACE}";

// The rows of a screenshot that a run wrote into the game folder.
std::vector<std::string> ShotText(const std::string& name) {
  std::vector<std::string> rows;
  RunHeadless([&] {
    const PictureHandle shot = img_load(name + ".png");
    if (shot != -1) rows = screen_text(shot);
  });
  return rows;
}

bool RowsShow(const std::vector<std::string>& rows, const std::string& text) {
  for (const std::string& row : rows)
    if (row.find(text) != std::string::npos) return true;
  return false;
}

// ---- A whole match ----

// Title menu, OPTIONS (rounds 2, both names typed), START, one stage turned
// down, two rounds with a shop visit by each player between them, the final
// screen; the Q that ends its wait reaches the next game's title menu and
// leads through the credits to the end. With `stop` the window is closed
// instead at that point: "menu" (the title menu after an arrow key),
// "options" (the OPTIONS screen), "rounds" (its rounds input), "aim" (the first angle prompt), "final"
// (the final screen's wait); with `shots`, screenshots are taken there and
// the game goes on.
std::string MatchScript(const std::string& stop = "", bool shots = false) {
  auto at = [&](const std::string& name) {
    if (shots) return "{IDLE}{SHOT " + name + "}";
    return name == stop ? std::string("{IDLE}{CLOSE}") : std::string();
  };
  std::string keys = "{DOWN}" + at("menu") + "{SPACE}" + at("options") +  // OPTIONS
                     "{SPACE}" + at("rounds") + "2{ENTER}" +               // ROUNDS: 2
                     "{DOWN}{SPACE}Anna{ENTER}"                            // PLAYER1 NAME
                     "{DOWN}{DOWN}{SPACE}Bob{ENTER}q" +                    // PLAYER2 NAME, back
                     START + "NY" + at("aim") + SELF_SHELL +               // round 1: player 1 falls
                     "1" + "0" +                                           // player 1 buys HEAVY SHELLs
                     "2" + "0" +                                           // player 2 BUNKER BUSTERs
                     "Y" + SELF_SHELL +                                    // round 2: again
                     "{WAIT 4000}";                                        // within the final wait
  if (shots) return keys + "{SHOT final}Q{IDLE}x";
  if (stop == "final") return keys + "{CLOSE}";
  return keys + "Q{IDLE}x";  // next title menu: Q, the credits
}

// A short game that uses every file but the sounds only the sound-test
// console plays: the title menu (its music, arrow keys, OPTIONS and back,
// START), a stage, one shot that ends the round, player 1's shop (a purchase
// and leaving), X in player 2's shop, the final screen, then the next game's
// title menu and the credits. The computer does not shop: against it, player
// 1 ends the match with X after the purchase.
std::string Tour(bool computer = false) {
  return "{DOWN}{SPACE}q{DOWN}{UP}" + START + "Y" + SELF_SHELL + "1" + (computer ? "X" : "0X") + "Q{IDLE}x";
}

// Also runs in the sanitizer build.
TEST(WholeGame, ScriptedMatchFromTitleMenuToCredits) {
  GameFolder game;
  ASSERT_EQ(RunGameScript(MatchScript("", true), 600, game.folder.root().string()), 0) << headless_position();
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

// ---- Files missing from the game folder ----

// Every file of the game folder is removed in turn, and a game is played
// from a first run and from a normal start. Sounds and tracks that do not open beep and print their error line
// and raise no error; a missing stage picture gives the invalid-handle error
// of the copy at each stage built; a missing settings or engine file gives
// the file errors of the start-up. The match is played to the credits in
// every case.
TEST(MissingFiles, EachFileRemovedTheGameStillPlaysToTheEnd) {
  std::vector<std::string> files = {"Data/sky2.jpg", "Data/Dirt.jpg"};
  for (const SoundEntry& entry : SOUND_TABLE) files.push_back(SoundPath(entry));
  for (const char* track : MUSIC_FILES) files.push_back(track);
  for (const bool install : {true, false}) {
    for (const std::string& file : files) {
      SCOPED_TRACE(file + (install ? " (first run)" : ""));
      GameFolder game(false, install ? "INSTALL\r\nRobust\r\n" : NORMAL_ENGINE, install ? "" : TWO_ROUNDS);
      game.remove(file);
      ASSERT_EQ(RunGameScript(Tour(install)), 0) << headless_position();
      const std::vector<int> errors = ErrorNumbers();
      if (file.starts_with("Data/")) {
        EXPECT_FALSE(errors.empty());
        for (int number : errors) EXPECT_EQ(number, ERR_INVALID_HANDLE) << ErrorList();
      } else {
        EXPECT_EQ(ErrorList(), "");
      }
    }
  }
}

// Where a sound's error line stays on the screen, it names the file: the
// window is closed there and the screen read.
TEST(MissingFiles, ErrorLineNamesTheFile) {
  struct Case {
    std::vector<std::string> removed;
    const char* stop;
    int row;
    std::string line;
  };
  const Case cases[] = {
      {{"Sounds/Menu.sfx"}, "menu", 7, "ERROR WITH FILE:Sounds\\Menu.sfx"},  // at the title menu's cursor
      {{"Sounds/Select.sfx"}, "rounds", 16, "ERROR WITH FILE:Sounds\\Select.sfx"},  // the OPTIONS screen's
      {{"Sounds/Humiliation.sfx"}, "final", 5, "ERROR WITH FILE:Sounds\\Humiliation.sfx"},  // under the scores
      // Row 10, column 10 over the battlefield; whichever of the seven was drawn.
      {{"Music/Track-1.mp3", "Music/Track-2.mp3", "Music/Track-3.mp3", "Music/Track-4.mp3", "Music/Track-5.mp3",
        "Music/Track-6.mp3", "Music/Track-7.mp3"},
       "aim", 10, "ERROR WITH FILE:Music\\Track-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stop);
    GameFolder game;
    for (const std::string& file : c.removed) game.remove(file);
    ASSERT_EQ(RunGameScript(MatchScript(c.stop)), 0) << headless_position();
    EXPECT_EQ(ErrorList(), "");
    const std::string row = screen_row_text(0, c.row);
    const std::size_t at = row.find("ERROR WITH FILE:");
    ASSERT_NE(at, std::string::npos) << row;
    EXPECT_EQ(row.substr(at, c.line.size()), c.line);
    if (c.row == 10) EXPECT_EQ(at, 9u);
  }
}

// Sounds that only the sound-test console plays are missed there.
TEST(MissingFiles, SoundTestConsolePlaysOnWithoutItsFile) {
  for (const SoundEntry& entry : SOUND_TABLE) {
    SCOPED_TRACE(entry.key);
    GameFolder game(false, "SOUNDBOARD\r\nRobust\r\n");
    game.remove(SoundPath(entry));
    EXPECT_EQ(RunGameScript(std::string(entry.key) + "{ENTER}END{ENTER}"), 0) << headless_position();
    EXPECT_EQ(ErrorList(), "");
  }
}

TEST(MissingFiles, SettingsAndEngineFilesAndTheDataFolder) {
  struct Case {
    const char* removed;
    std::vector<int> firstErrors;  // the start of the error history
    std::vector<int> allowed;      // every error raised
  };
  const Case cases[] = {
      // The reads from the unopened file fail; START writes the file anew,
      // so the next game reads it.
      {"Data/Settings.inf", {53, 52, 52, 52, 52, 52, 52}, {53, 52}},
      // Every game: the open and the two reads fail, nothing is loaded.
      {"Data/Engine.ini", {53, 52, 52, 53, 52, 52}, {53, 52}},
      // No folder: the engine file's path is not found, START cannot write
      // the settings, and neither stage picture loads.
      {"Data", {76, 52, 52, 76, 52, 52, 52, 52, 52, 52}, {76, 52, 258}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.removed);
    GameFolder game;
    game.remove(c.removed);
    ASSERT_EQ(RunGameScript(Tour()), 0) << headless_position();
    const std::vector<int> errors = ErrorNumbers();
    ASSERT_GE(errors.size(), c.firstErrors.size()) << ErrorList();
    EXPECT_TRUE(std::equal(c.firstErrors.begin(), c.firstErrors.end(), errors.begin())) << ErrorList();
    for (int number : errors)
      EXPECT_NE(std::find(c.allowed.begin(), c.allowed.end(), number), c.allowed.end()) << ErrorList();
  }
}

}  // namespace
