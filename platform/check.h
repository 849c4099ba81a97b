// The check point that every game-facing platform operation passes first,
// and the requests it acts on: Pause, Break and window close from the display
// side, the run's time limit, a raised error. It sits below the areas that
// call it. Of the error dialog, the clock, the keyboard and the display door
// it calls only operations that pass no check point themselves (err_check,
// the time limit, time_wait_ms, kbd_press_count, display_input_point and
// display_position), so a check never runs inside another one.
#pragma once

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
// No requests (a new run, sys_reset).
void check_reset();
