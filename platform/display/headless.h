// The display backend without a window: the game runs on its thread as under
// the window, keys come from a key script, screenshots are written on request,
// and the error dialog answers by the script's policy.
//
// Key script notation. Steps run in order; each step waits until the game is
// at an input point (kbd_inkey, and every wait step of time_sleep, line input,
// sys_end and Pause) with no key left waiting in the ring, so a key reaches
// the game the way a typist's key would. At most one key is pressed per input
// point.
//   a, 7, space ...  a plain character: that key is pressed (character code,
//                    scan code 0). Line ends and tabs in the script are ignored.
//   {ENTER} {ESC} {TAB} {BKSP} {SPACE}          the character keys 13, 27, 9, 8, 32
//   {UP} {DOWN} {LEFT} {RIGHT} {HOME} {END} {PGUP} {PGDN} {INS} {DEL} {F1}..{F12}
//                    extended keys (a zero byte and the scan code)
//   {CHR n}          the character key with code n (0-255)
//   {SCAN n}         the extended key with scan code n (0-255)
//   {FLOOD n key}    n presses of one key at once (key: one character or a
//                    key name such as DOWN); presses that find the ring full
//                    are lost, as from a typist holding a key down
//   {{               a "{" key
//   {WAIT n}         the next step no earlier than n ms (on the run's clock)
//                    after the step before
//   {IDLE}           the next step only after the game has polled kbd_inkey
//                    and found the ring empty (it is waiting for a key)
//   {SHOT name}      writes the visible screen as name.png into the run's
//                    screenshot folder ({SHOT} alone: shot-001.png, ...)
//   {PAUSE}          the Pause key: the game is held until the next key
//   {CLOSE}          the window is closed: the game ends at its next check point
//   {ERRORS STOP}    later error dialogs answer No (the program ends)
//   {ERRORS GO}      later error dialogs answer Yes (the default)
//   {# text}         a comment
// When the script has run out the game goes on alone; the run's time limit
// ends a run that never ends by itself.
#pragma once
#include <functional>
#include <string>

#include "platform/run_options.h"

// Runs the game thread's root `gameRoot` on a thread of its own, feeding the
// key script of `options` under its time limits; returns its exit code (2 for
// a bad script).
int display_headless_run(const std::function<int()>& gameRoot, const RunOptions& options);

// ---- Platform internals ----

// Where the script stands ("key script at step 3 of 9: {WAIT 500}").
std::string headless_position();
// Forgets the script (sys_reset).
void headless_reset();
