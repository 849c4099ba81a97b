// Helpers for whole games run headless: a temporary game folder laid out
// from the built one (pictures and sounds as built, short silent tracks),
// RunGame from a key script with time limits on the run's clock and on real
// time, the errors a run raised, screenshots read back as text, and the key
// scripts of a whole match and of a short game that uses every file.
#pragma once
#include <string>
#include <vector>

#include "game/cues.h"
#include "tests/support/game_fixture.h"

// Every music file of the game folder.
extern const char* const MUSIC_FILES[9];
// A sound table file name as it lies in the folder ("Sounds\Bo.sfx" -> "Sounds/Bo.sfx").
std::string SoundPath(const SoundEntry& entry);

// "NORMAL" and a label; two rounds, a small loop speed (short busy waits),
// two humans with $2000 each.
extern const std::string NORMAL_ENGINE;
extern const std::string TWO_ROUNDS;

// A temporary game folder (the working directory while it lives) with the
// built stage pictures and sounds, silent one-second tracks, the engine file
// and, unless `settings` is empty, the settings file.
struct GameFolder {
  TempGameFolder folder;
  explicit GameFolder(const std::string& engine = NORMAL_ENGINE, const std::string& settings = TWO_ROUNDS);
  void remove(const std::string& name) const;
  std::string read(const std::string& name) const { return folder.read(name); }
  void write(const std::string& name, const std::string& bytes) const { folder.write(name, bytes); }
};
// The bytes of a file of the built game folder ("Data/sky2.jpg").
std::string BuiltFile(const std::string& name);

// Runs RunGame headless from a key script; returns the exit code. A run that
// goes past `clockLimit` seconds of its virtual clock, or whose game thread
// reaches no input point for 60 s of real time (it stopped moving, where a
// slow machine only makes it slow), ends with SYS_EXIT_TIME_LIMIT.
// Screenshots go to `shotFolder`.
int RunGameScript(const std::string& keys, double clockLimit = 600, const std::string& shotFolder = "");

// The errors raised in the last run: their numbers, and a readable list.
std::vector<int> ErrorNumbers();
std::string ErrorList();

// The text rows of a screenshot that a run wrote into the game folder.
std::vector<std::string> ShotText(const std::string& name);
// True when one of the rows holds the text.
bool RowsShow(const std::vector<std::string>& rows, const std::string& text);

// Key strokes: a human turn that drops a plain shell onto the firing tank,
// which ends the round; the title menu's START (highlighted first).
extern const std::string SELF_SHELL;
extern const std::string START;

// Title menu, OPTIONS (rounds 2, names "Anna" and "Bob" typed), START, one
// stage turned down, two rounds with a shop visit by each player between
// them, the final screen; the Q that ends its wait reaches the next game's
// title menu and leads through the credits to the end. With `stop` the
// window is closed instead at that point: "menu" (the title menu after an
// arrow key), "options" (the OPTIONS screen), "rounds" (its rounds input),
// "aim" (the first angle prompt), "final" (the final screen's wait); with
// `shots`, screenshots of those points are taken and the game goes on.
std::string MatchScript(const std::string& stop = "", bool shots = false);

// A short game that uses every file but the sounds only the sound-test
// console plays: the title menu (its music, arrow keys, OPTIONS and back,
// START), a stage, one shot that ends the round, player 1's shop (a purchase
// and leaving), X in player 2's shop, the final screen, then the next game's
// title menu and the credits. The computer does not shop: against it, player
// 1 ends the match with X after the purchase.
std::string Tour(bool computer = false);
