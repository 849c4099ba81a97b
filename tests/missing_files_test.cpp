// The whole game, headless, with files missing from its folder: each
// picture, each sound and each track removed in turn, the settings and
// engine files and the whole Data folder; and with broken pictures, sounds
// and tracks. Sounds and tracks that do not open beep and print their error
// line and the game goes on; the files of Data give the platform's errors,
// which the headless dialog answers Yes.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "game/cues.h"
#include "platform/err.h"
#include "platform/gfx.h"
#include "platform/sys.h"
#include "tests/support/screen_text.h"
#include "tests/support/whole_game.h"

namespace {

// Every file of the game folder is removed in turn, and a game is played. Sounds and tracks that do not open beep and print their error line
// and raise no error; a missing stage picture gives the invalid-handle error
// of the copy at each stage built; a missing settings or engine file gives
// the file errors of the start-up. The match is played to the credits in
// every case.
TEST(MissingFiles, EachFileRemovedTheGameStillPlaysToTheEnd) {
  std::vector<std::string> files = {"Data/sky2.jpg", "Data/Dirt.jpg"};
  for (const SoundEntry& entry : SOUND_TABLE) files.push_back(SoundPath(entry));
  for (const char* track : MUSIC_FILES) files.push_back(track);
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    GameFolder game;
    game.remove(file);
    ASSERT_EQ(RunGameScript(Tour()), 0) << sys_position();
    const std::vector<int> errors = ErrorNumbers();
    if (file.starts_with("Data/")) {
      EXPECT_FALSE(errors.empty());
      for (int number : errors) EXPECT_EQ(number, ERR_INVALID_HANDLE) << ErrorList();
    } else {
      EXPECT_EQ(ErrorList(), "");
    }
  }
}

// A first run in a folder without any sound or track, or without both stage
// pictures: the measurement, the files written, and the game played on.
TEST(MissingFiles, FirstRunWithoutSoundsOrPictures) {
  for (const bool sounds : {true, false}) {
    SCOPED_TRACE(sounds ? "no sounds" : "no pictures");
    GameFolder game("INSTALL\r\nRobust\r\n", "");
    if (sounds) {
      game.remove("Sounds");
      game.remove("Music");
    } else {
      game.remove("Data/sky2.jpg");
      game.remove("Data/Dirt.jpg");
    }
    ASSERT_EQ(RunGameScript(Tour(true)), 0) << sys_position();
    if (sounds) {
      EXPECT_EQ(ErrorList(), "");
    }
    for (int number : ErrorNumbers()) EXPECT_EQ(number, ERR_INVALID_HANDLE) << ErrorList();
    EXPECT_EQ(game.read("Data/Engine.ini"), "NORMAL\r\nRobust\r\n");
    EXPECT_EQ(game.read("Data/Settings.inf").substr(0, 6), " 15 \r\n");
  }
}

// The game's own WAV file with the rate in its header made 1 Hz.
std::string AtOneHertz(const std::string& file) {
  std::string bytes = BuiltFile(file);
  bytes.replace(24, 4, std::string("\x01\0\0\0", 4));  // the rate, after "RIFF", "WAVE" and "fmt "
  return bytes;
}

// Where a sound's error line stays on the screen, it names the file: the
// window is closed there and the screen read.
TEST(MissingFiles, ErrorLineNamesTheFile) {
  struct Case {
    std::vector<std::string> removed;
    const char* stop;
    int row;
    std::string line;
    std::string oneHertz = "";  // a file left in place, its rate damaged
  };
  const Case cases[] = {
      {{"Sounds/Menu.sfx"}, "menu", 7, "ERROR WITH FILE:Sounds\\Menu.sfx"},  // at the title menu's cursor
      // A rate no real file has: a file that cannot be decoded.
      {{}, "menu", 7, "ERROR WITH FILE:Sounds\\Menu.sfx", "Sounds/Menu.sfx"},
      {{"Sounds/Select.sfx"}, "rounds", 16, "ERROR WITH FILE:Sounds\\Select.sfx"},  // the OPTIONS screen's
      {{"Sounds/Humiliation.sfx"}, "final", 5, "ERROR WITH FILE:Sounds\\Humiliation.sfx"},  // under the scores
      // Row 10, column 10 over the battlefield; whichever of the seven was drawn.
      {{"Music/Track-1.mp3", "Music/Track-2.mp3", "Music/Track-3.mp3", "Music/Track-4.mp3", "Music/Track-5.mp3",
        "Music/Track-6.mp3", "Music/Track-7.mp3"},
       "aim", 10, "ERROR WITH FILE:Music\\Track-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.stop) + (c.oneHertz.empty() ? "" : ", 1 Hz"));
    GameFolder game;
    for (const std::string& file : c.removed) game.remove(file);
    if (!c.oneHertz.empty()) game.write(c.oneHertz, AtOneHertz(c.oneHertz));
    ASSERT_EQ(RunGameScript(MatchScript(c.stop)), 0) << sys_position();
    EXPECT_EQ(ErrorList(), "");
    const std::string row = screen_row_text(0, c.row);
    const std::size_t at = row.find("ERROR WITH FILE:");
    ASSERT_NE(at, std::string::npos) << row;
    EXPECT_EQ(row.substr(at, c.line.size()), c.line);
    if (c.row == 10) {
      EXPECT_EQ(at, 9u);
    }
  }
}

// Sounds that only the sound-test console plays are missed there.
TEST(MissingFiles, SoundTestConsolePlaysOnWithoutItsFile) {
  for (const SoundEntry& entry : SOUND_TABLE) {
    SCOPED_TRACE(entry.key);
    GameFolder game("SOUNDBOARD\r\nRobust\r\n");
    game.remove(SoundPath(entry));
    EXPECT_EQ(RunGameScript(std::string(entry.key) + "{ENTER}END{ENTER}"), 0) << sys_position();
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
    ASSERT_EQ(RunGameScript(Tour()), 0) << sys_position();
    const std::vector<int> errors = ErrorNumbers();
    ASSERT_GE(errors.size(), c.firstErrors.size()) << ErrorList();
    EXPECT_TRUE(std::equal(c.firstErrors.begin(), c.firstErrors.end(), errors.begin())) << ErrorList();
    for (int number : errors)
      EXPECT_NE(std::find(c.allowed.begin(), c.allowed.end(), number), c.allowed.end()) << ErrorList();
  }
}


// ---- Broken files ----

// A file's bytes made unreadable in one of three ways.
enum class Damage { FirstHalf, FirstKilobyte, HeaderThenNoise };

std::string Damaged(const std::string& bytes, Damage damage, unsigned seed) {
  switch (damage) {
    case Damage::FirstHalf: return bytes.substr(0, bytes.size() / 2);
    case Damage::FirstKilobyte: return bytes.substr(0, 1024);
    case Damage::HeaderThenNoise: break;
  }
  std::string noisy = bytes.substr(0, 16);
  std::mt19937 generator(seed);
  while (noisy.size() < 8192) noisy += char(generator() & 0xFF);
  return noisy;
}

// Every sound damaged at once and each played in the sound-test console;
// both stage pictures and all nine tracks damaged for a game. A sound that
// does not decode is a sound that does not open; a picture that does not
// decode fails to load.
TEST(BrokenFiles, DamagedSoundsTracksAndPictures) {
  std::string everyKey;
  for (const SoundEntry& entry : SOUND_TABLE) everyKey += std::string(entry.key) + "{ENTER}";
  for (const Damage damage : {Damage::FirstHalf, Damage::FirstKilobyte, Damage::HeaderThenNoise}) {
    SCOPED_TRACE(int(damage));
    {
      GameFolder game("SOUNDBOARD\r\nRobust\r\n");
      unsigned seed = 1;
      for (const SoundEntry& entry : SOUND_TABLE)
        game.write(SoundPath(entry), Damaged(BuiltFile(SoundPath(entry)), damage, seed++));
      EXPECT_EQ(RunGameScript(everyKey + "END{ENTER}"), 0) << sys_position();
      EXPECT_EQ(ErrorList(), "");
    }
    GameFolder game;
    unsigned seed = 100;
    for (const char* track : MUSIC_FILES) game.write(track, Damaged(BuiltFile(track), damage, seed++));
    for (const char* picture : {"Data/sky2.jpg", "Data/Dirt.jpg"})
      game.write(picture, Damaged(BuiltFile(picture), damage, seed++));
    ASSERT_EQ(RunGameScript(Tour()), 0) << sys_position();
    for (int number : ErrorNumbers()) EXPECT_EQ(number, ERR_INVALID_HANDLE) << ErrorList();
  }
}

}  // namespace
