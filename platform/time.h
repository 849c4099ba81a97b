// Time of day, the 18.2 Hz timer, sleeps; over the real clock or a virtual
// clock that tests advance.
//
// The virtual clock (time_use_virtual) is deterministic: it moves only when
// the game waits or polls, never by itself.
//   - time_wait_ms(ms) and time_advance(s) move it by exactly that much;
//     time_sleep, the line editor's 10 ms polls and sys_end's 100 ms checks
//     wait through time_wait_ms.
//   - Each kbd_inkey, time_timer and time_time_str call moves it by 1 ms
//     before it reads the clock (in place of the real clock's time slice), so
//     a loop that polls them ends: a loop that reads time_time_str makes
//     1000 passes in each second of the clock.
//   - The time of day wraps at midnight; time_monotonic does not.
// The same start time and the same calls therefore give the same times.
#pragma once
#include <string>

// Waits whole seconds, or with 0 until a key is pressed; leaves the key waiting.
void time_sleep(int seconds = 0);
// Seconds since midnight in steps of 1 / 18.2.
float time_timer();
// "HH:MM:SS", read anew on each call.
std::string time_time_str();

// ---- Platform internals ----

// Seconds since midnight, with fraction, from the current clock.
double time_now();
// Seconds on a clock that never goes back (virtual or real); for waits.
double time_monotonic();
// Holds the calling thread for that many milliseconds of the current clock
// (a real sleep, or an advance of the virtual clock).
void time_wait_ms(double milliseconds);
// What every kbd_inkey does first: yields the time slice, or moves the
// virtual clock on by 1 ms.
void time_poll_tick();
// Switches to a virtual clock starting at that time of day (seconds), or back.
void time_use_virtual(bool on, double startSeconds = 43200.0);
// Moves the virtual clock on.
void time_advance(double seconds);
bool time_is_virtual();
// The run's time limit: that many seconds from now on the current clock
// (0 = none). Once it has passed, the next check point ends the run.
void time_set_limit(double seconds);
bool time_limit_passed();
// The limit last set, in seconds (0 = none), for messages.
double time_limit_seconds();
