// The display side as the rest of the platform sees it: one door, behind
// which the run's backend (the window, or headless with its key script) does
// the work. Nothing outside platform/display/ names a backend except the
// window's own tests.
#pragma once
#include <functional>
#include <string>

// Runs `game` on the game thread under the window, or headless feeding the
// key script; returns the exit code once the game has ended.
int display_run(const std::function<void()>& game, bool headless, const std::string& keyScript);
// An input point of the game thread (a key read, each step of a wait, the
// Pause hold): headless, the key script's due steps run here.
void display_input_point();
// kbd_inkey found the ring empty (the key script's {IDLE} waits for this).
void display_empty_poll();
// Where the run stands, for messages ("key script at step 3 of 9: {WAIT 500}").
std::string display_position();
// Forgets the last run (sys_reset).
void display_reset();
