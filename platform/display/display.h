// The display side as the rest of the platform sees it: one door, behind
// which the run's backend (the window, or headless with its key script) does
// the work. Nothing outside platform/display/ names a backend but the window
// test, for its key table (keys.h), and nothing but sys includes this door.
// The display is given what it needs (the game thread's root, the run's
// options, the title and full-screen requests) and reaches nothing above it
// but the check point, whose requests and input points it serves.
#pragma once
#include <functional>
#include <string>

#include "platform/run_options.h"

// Runs `gameRoot` (the game thread's root: it runs the game and returns the
// program's exit code) on a thread of its own, under the window or headless
// feeding the key script; returns that code once the game has ended, or the
// backend's own (1 without a display, 2 for a bad key script).
int display_run(const std::function<int()>& gameRoot, const RunOptions& options);
// Where the run stands, for messages ("key script at step 3 of 9: {WAIT 500}").
std::string display_position();

// ---- Title and full screen ----

// The window title and full-screen requests (sys_title, sys_fullscreen); the
// window applies them at its next frame. They outlast a run.
void display_set_title(const std::string& text);
void display_set_fullscreen(bool on);
// The requests as last set.
std::string display_title();
bool display_fullscreen();

// Forgets the last run and the requests (sys_reset).
void display_reset();
