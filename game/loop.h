// The game's main routine and the pacing wait.
#pragma once

// The game's entry point on the game thread; it never returns.
[[noreturn]] void RunGame();
