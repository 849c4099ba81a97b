// The check point, the requests it looks at, and the game thread's input
// points with their wait (see check.h).
#include "platform/check.h"

#include <atomic>
#include <cmath>

#include "platform/err.h"
#include "platform/time.h"

namespace {

// ---- Requests ----

// Set whenever check_point has something to do besides a raised error; the
// fast path reads only this and err_pending.
std::atomic<bool> attention{false};
std::atomic<bool> endRequested{false};
std::atomic<int> endCode{0};
std::atomic<bool> pauseRequested{false};

// True on a thread while its check point runs: one reached meanwhile returns.
thread_local bool checking = false;

struct Checking {
  Checking() { checking = true; }
  ~Checking() { checking = false; }
};

// Ends the game thread when the end was asked for or the time limit passed.
void end_if_asked() {
  if (endRequested.load()) {
    attention.store(true);  // every later check ends it too
    throw ProgramEnd{endCode.load()};
  }
  if (time_limit_passed()) {
    attention.store(true);
    throw ProgramEnd{SYS_EXIT_TIME_LIMIT};
  }
}

// ---- Input points ----

constexpr double WAIT_STEP_MS = 10.0;
constexpr double MICROS_PER_SECOND = 1e6;

// Installed before the game thread starts and taken away after it has
// ended, so the game thread reads it without a lock.
std::function<void(InputEvent)> inputHook;
std::atomic<uint64_t> keyPresses{0};

}  // namespace

// ---- Check point and requests ----

void check_request_look() { attention.store(true); }

void check_point() {
  if (!attention.load(std::memory_order_relaxed) && !err_pending()) return;
  if (checking) return;
  Checking inside;
  attention.store(false);
  end_if_asked();
  if (pauseRequested.exchange(false)) check_wait_for_key(0);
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

// ---- Input points ----

void check_input_point() {
  if (inputHook) inputHook(InputEvent::Point);
}

void check_empty_poll() {
  if (inputHook) inputHook(InputEvent::EmptyPoll);
}

void check_set_input_hook(std::function<void(InputEvent)> hook) { inputHook = std::move(hook); }

void check_key_pressed() { keyPresses.fetch_add(1); }

uint64_t check_key_presses() { return keyPresses.load(); }

void check_wait_for_key(int seconds) {
  const uint64_t presses = keyPresses.load();
  const double start = time_monotonic();
  for (;;) {
    check_input_point();
    if (keyPresses.load() != presses) return;
    // The clock counts whole microseconds: compared as such, the wait ends
    // exactly on the step that reaches its length.
    if (seconds > 0 && std::llround((time_monotonic() - start) * MICROS_PER_SECOND) >= seconds * 1000000LL) return;
    time_wait_ms(WAIT_STEP_MS);
    if (checking) end_if_asked();
    else check_point();
  }
}

void check_reset() {
  endRequested.store(false);
  endCode.store(0);
  pauseRequested.store(false);
  attention.store(false);
  keyPresses.store(0);
}
