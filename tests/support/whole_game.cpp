// Whole games headless: game folders, runs, errors, screenshots, key scripts.
#include "tests/support/whole_game.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "game/loop.h"
#include "platform/err.h"
#include "platform/gfx.h"
#include "platform/sys.h"
#include "tests/support/screen_text.h"

namespace fs = std::filesystem;

const char* const MUSIC_FILES[9] = {"Music/Intro.mp3",   "Music/Buy.mp3",     "Music/Track-1.mp3",
                                    "Music/Track-2.mp3", "Music/Track-3.mp3", "Music/Track-4.mp3",
                                    "Music/Track-5.mp3", "Music/Track-6.mp3", "Music/Track-7.mp3"};

// Swaps everything up to the first backslash for "Sounds/", so "A\B.wav" becomes "Sounds/B.wav".
// Without a backslash, find gives npos, npos + 1 wraps to 0 and the whole name is kept.
std::string SoundPath(const SoundEntry& entry) {
  std::string file = entry.file;
  return "Sounds/" + file.substr(file.find('\\') + 1);
}

const std::string NORMAL_ENGINE = "NORMAL\r\nRobust\r\n";
const std::string TWO_ROUNDS = " 2 \r\n 200 \r\nPlayer 1\r\nBob\r\n 2000 \r\n 2000 \r\n";
const std::string SELF_SHELL = "90{ENTER}0{ENTER}0{SPACE}";
const std::string START = "{SPACE}";

// ---- Folders and runs ----

GameFolder::GameFolder(const std::string& engine, const std::string& settings) {
  const fs::path built = QUORL6_GAME_FOLDER;  // the folder that the build lays out
  for (const char* picture : {"Data/sky2.jpg", "Data/Dirt.jpg"}) fs::copy_file(built / picture, folder.root() / picture);
  // copy_file throws when the target exists, so no two table entries may lead to the same path.
  for (const SoundEntry& entry : SOUND_TABLE) fs::copy_file(built / SoundPath(entry), folder.root() / SoundPath(entry));
  // One second of silence at 22050 Hz: WAV bytes, although the names end in .mp3.
  for (const char* track : MUSIC_FILES) folder.write(track, SilentWav(22050));
  folder.write("Data/Engine.ini", engine);
  // Empty settings leave the game folder without a Settings.inf, rather than with an empty one.
  if (!settings.empty()) folder.write("Data/Settings.inf", settings);
}

std::string BuiltFile(const std::string& name) {
  std::ifstream in(fs::path(QUORL6_GAME_FOLDER) / name, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// Removes a file or a whole subfolder; a name that does not exist is no error.
void GameFolder::remove(const std::string& name) const { fs::remove_all(folder.root() / name); }

int RunGameScript(const std::string& keys, double clockLimit, const std::string& shotFolder) {
  RunOptions options = HeadlessOptions(keys, clockLimit);
  options.stallLimit = 60;
  options.shotFolder = shotFolder;
  return RunHeadless([] { RunGame(); }, options);
}

// Read the errors before the next run, ShotText included, because RunHeadless calls err_reset
// first.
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

// ---- Screenshots ----

std::vector<std::string> ShotText(const std::string& name) {
  std::vector<std::string> rows;
  // The picture is loaded and read inside a headless run of its own, since RunHeadless resets the
  // platform. When loading answers -1, rows stays empty.
  RunHeadless([&] {
    const PictureHandle shot = img_load(name + ".png");
    if (shot != -1) rows = screen_text(shot);
  });
  return rows;
}

// The text must lie within one row; a phrase that wraps onto the next is not found.
bool RowsShow(const std::vector<std::string>& rows, const std::string& text) {
  for (const std::string& row : rows)
    if (row.find(text) != std::string::npos) return true;
  return false;
}

// ---- Key scripts ----

std::string MatchScript(const std::string& stop, bool shots) {
  // With shots, each named point takes a screenshot and stop is ignored. Otherwise only the point
  // named by stop adds keys: for "aim", at("menu") is empty and at("aim") is "{IDLE}{CLOSE}".
  auto at = [&](const std::string& name) {
    if (shots) return "{IDLE}{SHOT " + name + "}";
    return name == stop ? std::string("{IDLE}{CLOSE}") : std::string();
  };
  // The keys depend on the menu position left by those before them, so a step added or moved here
  // shifts all that follow.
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
  // Also reached when stop names no point, so such a script plays the match to its end.
  return keys + "Q{IDLE}x";  // next title menu: Q, the credits
}

// The flag changes a single key after the first round: "1X" when computer is true, "10X" when it
// is false.
std::string Tour(bool computer) {
  return "{DOWN}{SPACE}q{DOWN}{UP}" + START + "Y" + SELF_SHELL + "1" + (computer ? "X" : "0X") + "Q{IDLE}x";
}
