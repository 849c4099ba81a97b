// Time of day, the 18.2 Hz timer, sleeps; over the real clock or a virtual
// clock that tests advance.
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
// Holds the calling thread for that many milliseconds of the current clock
// (a real sleep, or an advance of the virtual clock).
void time_wait_ms(double milliseconds);
// Switches to a virtual clock starting at that time of day (seconds), or back.
void time_use_virtual(bool on, double startSeconds = 43200.0);
// Moves the virtual clock on.
void time_advance(double seconds);
bool time_is_virtual();
