// The game's main routine: once-only set-up, then one game after another
// (reset, start-up, title menu, world, match, final screen, five-second
// wait). Also the shared pacing wait.
#include "game/loop.h"

#include <cmath>
#include <cstdint>

#include "frontend/menu.h"
#include "frontend/startup.h"
#include "game/cues.h"
#include "game/match.h"
#include "game/state.h"
#include "game/world.h"
#include "platform/numtext.h"
#include "platform/snd.h"
#include "platform/sys.h"
#include "platform/time.h"
#include "platform/txt.h"

// ---- Pacing ----

void BusyWait(float divisor) {
  // The bound is taken once; the counter is volatile so every pass is made.
  const long double bound = static_cast<long double>(loopsPerSecond) / divisor;
  if (!(bound >= 1)) return;  // below 1, or not a number: no pass
  const long double passes = std::floor(bound);
  const int64_t last = passes >= 9.2e18L ? INT64_MAX : static_cast<int64_t>(passes);
  volatile int64_t count = 1;
  while (count <= last) {
    count = count + 1;
  }
}

// ---- Final screen ----

// "<name> SCORE: <score> " as the items of one printed line.
static void PrintScoreLine(const PlayerRecord& player) {
  const std::string name = player.name.str();
  const std::string score = numtext_int(player.score) + " ";
  txt_print_fit(name);
  txt_print(name, false);
  txt_print_fit(" SCORE:");
  txt_print(" SCORE:", false);
  txt_print_fit(score);
  txt_print(score, true);
}

void ShowFinalScreen() {
  txt_locate(1, 1);
  PrintScoreLine(player1);
  PrintScoreLine(player2);
  txt_print("", true);
  if (player1.score > player2.score) {
    txt_print(player1.name.str() + " WINS!!!", true);
  } else if (player2.score > player1.score) {
    txt_print(player2.name.str() + " WINS!!!", true);
  } else {
    txt_print("DRAW!!!", true);
  }
}

void EndGame() {
  ShowFinalScreen();
  // Both scores are tested; a 0 : 0 draw plays the cue too.
  const bool p1Zero = player1.score == 0;
  const bool p2Zero = player2.score == 0;
  if (p1Zero || p2Zero) PlaySound("HUMILIATION");
}

// ---- Game loop ----

void RunGame() {
  // The shared variables start at zero as statics; the title stays for the run.
  sys_title("Quorl6");
  for (;;) {
    ResetState();
    InitEngine();
    debugMode = 0;
    // Set before the title menu, which draws both tanks.
    player1.red = 255;
    player2.red = 150;
    player2.blue = 200;
    RunMainMenu();
    snd_stop(musicHandle);
    snd_close(musicHandle);
    InitWorld();
    PlayMatch();
    EndGame();
    time_sleep(5);
  }
}
