// The clock: the real local time of day, or a virtual one that moves only
// when the game waits (tests and replays). Also the game's sleeps and timers,
// and the run's time limit, which the check points enforce.
#include "platform/time.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <thread>

#include "platform/check.h"

namespace {

constexpr int64_t MICROS_PER_SECOND = 1000000;
constexpr int64_t MICROS_PER_DAY = 86400 * MICROS_PER_SECOND;
// How far the virtual clock moves on each kbd_inkey, time_timer and
// time_time_str call, so that loops polling them come to an end.
constexpr int64_t POLL_TICK_MICROS = 1000;
constexpr double TIMER_TICKS_PER_SECOND = 18.2;

std::atomic<bool> virtualOn{false};
// Virtual time in microseconds since the midnight at which the clock started;
// never wraps, so it also serves as the virtual monotonic clock.
std::atomic<int64_t> virtualMicros{0};
// Deadline on the monotonic clock in microseconds; 0 = none.
std::atomic<int64_t> deadlineMicros{0};
std::atomic<double> limitSeconds{0};

int64_t real_monotonic_micros() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t monotonic_micros() {
  return virtualOn.load() ? virtualMicros.load() : real_monotonic_micros();
}

void advance_micros(int64_t micros) {
  int64_t now = virtualMicros.fetch_add(micros) + micros;
  int64_t deadline = deadlineMicros.load();
  if (deadline != 0 && now >= deadline) check_request_look();
}

}  // namespace

// ---- Clock ----

double time_now() {
  if (virtualOn.load()) {
    int64_t micros = virtualMicros.load() % MICROS_PER_DAY;
    return double(micros) / double(MICROS_PER_SECOND);
  }
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t whole = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&whole, &local);
  double fraction = double(duration_cast<microseconds>(now.time_since_epoch()).count() % MICROS_PER_SECOND) /
                    double(MICROS_PER_SECOND);
  return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + fraction;
}

double time_monotonic() { return double(monotonic_micros()) / double(MICROS_PER_SECOND); }

void time_wait_ms(double milliseconds) {
  if (milliseconds <= 0) return;
  if (virtualOn.load()) {
    advance_micros(std::llround(milliseconds * 1000.0));
    return;
  }
  std::this_thread::sleep_for(std::chrono::microseconds(std::llround(milliseconds * 1000.0)));
}

void time_poll_tick() {
  if (virtualOn.load()) {
    advance_micros(POLL_TICK_MICROS);
  } else {
    std::this_thread::yield();
  }
}

void time_use_virtual(bool on, double startSeconds) {
  if (on) virtualMicros.store(std::llround(startSeconds * double(MICROS_PER_SECOND)));
  virtualOn.store(on);
}

void time_advance(double seconds) {
  if (virtualOn.load()) advance_micros(std::llround(seconds * double(MICROS_PER_SECOND)));
}

bool time_is_virtual() { return virtualOn.load(); }

void time_set_limit(double seconds) {
  limitSeconds.store(seconds > 0 ? seconds : 0);
  deadlineMicros.store(seconds > 0 ? monotonic_micros() + std::llround(seconds * double(MICROS_PER_SECOND)) : 0);
}

double time_limit_seconds() { return limitSeconds.load(); }

bool time_limit_passed() {
  int64_t deadline = deadlineMicros.load();
  return deadline != 0 && monotonic_micros() >= deadline;
}

// ---- Game operations ----

void time_sleep(int seconds) {
  check_point();
  check_wait_for_key(seconds);
}

float time_timer() {
  check_point();
  if (virtualOn.load()) advance_micros(POLL_TICK_MICROS);
  return float(std::nearbyint(time_now() * TIMER_TICKS_PER_SECOND) / TIMER_TICKS_PER_SECOND);
}

std::string time_time_str() {
  check_point();
  if (virtualOn.load()) advance_micros(POLL_TICK_MICROS);
  int64_t whole = int64_t(std::floor(time_now()));
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", int(whole / 3600 % 24), int(whole / 60 % 60), int(whole % 60));
  return text;
}
