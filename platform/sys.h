// Random numbers, the window title, full screen, ending the program, and the
// start of a run: sys_run starts the platform and runs the game on its thread.
// The check point that every operation passes first is in check.h, included
// here for what sys_run's callers read of it (ProgramEnd,
// SYS_EXIT_TIME_LIMIT); the run's options are in run_options.h.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "platform/check.h"
#include "platform/run_options.h"

// Advances the 24-bit generator; a value from 0 up to but not including 1.
float sys_rnd();
// Folds a seed into the generator (the low 8 bits stay).
void sys_randomize(double seed);
// Sets the window title.
void sys_title(const std::string& text);
// Asks for full screen (true) or a window (false) at the next frame.
void sys_fullscreen(bool on = true);
// "Press any key to continue" on the bottom row, a key, then the end.
[[noreturn]] void sys_end();
// Closes every file, then ends the program at once with exit code 0.
[[noreturn]] void sys_stop_program_thread();

// ---- Start-up (app/main.cpp, tests) ----

// Runs `game` on the game thread with the window (or headless); returns the
// program's exit code once the game has ended: the ProgramEnd code (0 for
// every ending of the game), 1 when the game stopped on an exception, 2 for a
// bad key script, SYS_EXIT_TIME_LIMIT when a time limit ended the run.
int sys_run(const std::function<void()>& game, const RunOptions& options);

// ---- Platform internals ----

// Where the run stands, for messages: the headless key script's step ("key
// script at step 3 of 9: {WAIT 500}"), or "in the window".
std::string sys_position();
// The title and full-screen requests as last set (tests).
std::string sys_window_title();
bool sys_fullscreen_wanted();
// The generator's state (tests), and setting it.
uint32_t sys_rnd_state();
void sys_set_rnd_state(uint32_t state);
// Back to a fresh start: every platform area reset (tests).
void sys_reset();
