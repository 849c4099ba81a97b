// The game's main routine, the final screen and the pacing wait.
#pragma once

// The game's entry point on the game thread; plays one game after another
// and never returns.
[[noreturn]] void RunGame();

// The final screen after a match: both scores and the winner (or a draw),
// printed on the current drawing destination from row 1.
void ShowFinalScreen();

// The final screen, then the "HUMILIATION" cue when a player scored nothing.
void EndGame();

// The shared delay: an empty loop of floor(loopsPerSecond / divisor) passes.
void BusyWait(float divisor);
