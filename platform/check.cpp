// The check point and the requests it looks at (see check.h).
#include "platform/check.h"

#include <atomic>
#include <cstdio>

#include "platform/display/display.h"
#include "platform/err.h"
#include "platform/kbd.h"
#include "platform/time.h"

namespace {

// Set whenever check_point has something to do besides a raised error; the
// fast path reads only this and err_pending.
std::atomic<bool> attention{false};
std::atomic<bool> endRequested{false};
std::atomic<int> endCode{0};
std::atomic<bool> pauseRequested{false};

constexpr double PAUSE_POLL_MS = 10.0;

// Ends the game thread when the end was asked for or the time limit passed.
void end_if_asked() {
  if (endRequested.load()) {
    attention.store(true);  // every later check ends it too
    throw ProgramEnd{endCode.load()};
  }
  if (time_limit_passed()) {
    attention.store(true);
    std::fprintf(stderr, "quorl6: time limit of %g s reached at %s (%s); ending the run\n", time_limit_seconds(),
                 time_is_virtual() ? "virtual time" : "real time", display_position().c_str());
    throw ProgramEnd{SYS_EXIT_TIME_LIMIT};
  }
}

// Holds the game thread until the next key press (Pause).
void hold_until_key() {
  uint64_t presses = kbd_press_count();
  for (;;) {
    end_if_asked();
    display_input_point();
    if (kbd_press_count() != presses) return;
    time_wait_ms(PAUSE_POLL_MS);
  }
}

}  // namespace

void check_request_look() { attention.store(true); }

void check_point() {
  if (!attention.load(std::memory_order_relaxed) && !err_pending()) return;
  attention.store(false);
  end_if_asked();
  if (pauseRequested.exchange(false)) hold_until_key();
  if (!err_check()) throw ProgramEnd{0};
}

void check_request_pause() {
  pauseRequested.store(true);
  attention.store(true);
}

void check_request_end() { check_request_end_with(0); }

void check_request_end_with(int exitCode) {
  if (!endRequested.exchange(true)) endCode.store(exitCode);
  attention.store(true);
}

void check_reset() {
  endRequested.store(false);
  endCode.store(0);
  pauseRequested.store(false);
  attention.store(false);
}
