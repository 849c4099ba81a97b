// The check point that every game-facing platform operation passes first,
// the requests it acts on (Pause, Break and window close from the display
// side, the run's time limit, a raised error), and the game thread's input
// points with the one wait that runs them. It sits below every area that
// calls it: it reaches only the error dialog (err.h) and the clock (time.h).
// A check point reached while one runs (from the error dialog, or an input
// point of the Pause hold) returns at once, so checks never nest.
#pragma once
#include <cstdint>
#include <functional>

// The exit code of a run that its time limit ended.
constexpr int SYS_EXIT_TIME_LIMIT = 124;

// Thrown on the game thread to end it; sys_run catches it.
struct ProgramEnd {
  int exitCode = 0;
};

// The check point of every platform operation on the game thread: holds it
// while paused, ends it when asked or when the time limit has passed, shows a
// pending error's dialog. Costs two atomic reads when there is nothing to do.
void check_point();
// Makes the next check_point look at the requests (time limit).
void check_request_look();
// From the display side: Pause (held until the next key), Break or window close.
void check_request_pause();
void check_request_end();
// As check_request_end, with the exit code the run ends with (time limits).
void check_request_end_with(int exitCode);

// ---- Input points ----

// An input point of the game thread: every key read (kbd_inkey) and every
// step of check_wait_for_key. Runs what the run's backend installed.
void check_input_point();
// kbd_inkey found the ring empty.
void check_empty_poll();
// What the game thread's input points do, installed by the run's backend for
// the length of its run (the headless key script runs its due steps there;
// the window installs nothing, its keys come from its own thread), as the
// window installs the error dialog with err_set_dialog. Installed and taken
// away only while no game thread runs; nullptr for nothing.
enum class InputEvent {
  Point,      // check_input_point
  EmptyPoll,  // check_empty_poll
};
void check_set_input_hook(std::function<void(InputEvent)> hook);
// A key was pressed (kbd_push_key, also for a key lost to a full ring): a
// wait that is running ends on it.
void check_key_pressed();
// Key presses since the last check_reset (tests).
uint64_t check_key_presses();
// Waits at input points, in steps of 10 ms on the clock, until a key is
// pressed or `seconds` have passed (0: until a key): the wait of time_sleep
// and of the Pause hold. The check point runs after each step; inside the
// check point (the Pause hold) only its end requests are looked at.
void check_wait_for_key(int seconds);

// No requests, no key presses (a new run, sys_reset).
void check_reset();
