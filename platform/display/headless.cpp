// The headless backend: the game thread with a key script, screenshots on
// request and the time limits. The script is fed on the game thread itself,
// at its input points (the hook it installs in the check point for the
// length of the run), so that with the virtual clock the same script gives
// the same run every time. A watchdog thread ends a run that real time says
// is stuck.
#include "platform/display/headless.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/check.h"
#include "platform/display/keys.h"
#include "platform/err.h"
#include "platform/gfx.h"
#include "platform/kbd.h"
#include "platform/time.h"

namespace {

// One step of a key script.
struct ScriptStep {
  enum Kind { Key, Wait, Idle, Shot, Pause, Close, Errors, Flood } kind = Key;
  KeyEntry key;           // Key, Flood
  int presses = 1;        // Flood
  double milliseconds = 0;  // Wait
  std::string name;       // Shot ("" = numbered)
  bool goOn = true;       // Errors
  std::string source;     // the step as written, for messages
};

// ---- Script state ----

// The run's key script and where it stands. The game thread changes it at its
// input points; the watchdog reads it for its messages, so both take the lock.
struct Script {
  std::vector<ScriptStep> steps;
  std::size_t nextStep = 0;
  bool active = false;         // a run is feeding it
  bool emptyPollSeen = false;  // the game found the ring empty since the last key
  double lastStepTime = 0;     // the run's clock at the last step ({WAIT} counts from it)
  int shotCounter = 0;         // {SHOT}s so far, for the numbered names
  std::string shotFolder;      // the run's, for {SHOT}
};
std::mutex scriptMutex;
Script script;

// ---- Parsing ----

bool parse_count(const std::string& text, double limit, double& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return end && *end == '\0' && value >= 0 && value <= limit;
}

bool parse_braced(const std::string& inner, ScriptStep& step) {
  std::size_t space = inner.find(' ');
  std::string word = inner.substr(0, space);
  std::string argument = space == std::string::npos ? "" : inner.substr(inner.find_first_not_of(' ', space));
  if (argument.empty() && key_named(word, step.key)) {
    step.kind = ScriptStep::Key;
    return true;
  }
  double n;
  if ((word == "CHR" || word == "SCAN") && parse_count(argument, 255, n)) {
    step.kind = ScriptStep::Key;
    step.key = word == "CHR" ? KeyEntry{uint8_t(n), 0} : KeyEntry{0, uint8_t(n)};
    return double(uint8_t(n)) == n;
  }
  if (word == "FLOOD") {
    std::size_t gap = argument.find(' ');
    ScriptStep one;
    if (gap == std::string::npos || !parse_count(argument.substr(0, gap), 10000, n) || n != double(int(n))) return false;
    std::string name = argument.substr(gap + 1);
    if (name.size() == 1) {
      one.key.character = uint8_t(name[0]);
    } else if (!parse_braced(name, one) || one.kind != ScriptStep::Key) {
      return false;
    }
    step.kind = ScriptStep::Flood;
    step.key = one.key;
    step.presses = int(n);
    return true;
  }
  if (word == "WAIT" && parse_count(argument, 1e12, n)) {
    step.kind = ScriptStep::Wait;
    step.milliseconds = n;
    return true;
  }
  if (word == "IDLE" && argument.empty()) return step.kind = ScriptStep::Idle, true;
  if (word == "PAUSE" && argument.empty()) return step.kind = ScriptStep::Pause, true;
  if (word == "CLOSE" && argument.empty()) return step.kind = ScriptStep::Close, true;
  if (word == "SHOT") {
    if (argument.find_first_of("/\\") != std::string::npos) return false;
    step.kind = ScriptStep::Shot;
    step.name = argument;
    return true;
  }
  if (word == "ERRORS" && (argument == "STOP" || argument == "GO")) {
    step.kind = ScriptStep::Errors;
    step.goOn = argument == "GO";
    return true;
  }
  return false;
}

void take_shot(const ScriptStep& step) {
  script.shotCounter++;
  if (script.shotFolder.empty()) return;
  std::string name = step.name;
  if (name.empty()) {
    char numbered[32];
    std::snprintf(numbered, sizeof numbered, "shot-%03d", script.shotCounter);
    name = numbered;
  }
  std::string path = script.shotFolder + "/" + name + ".png";
  if (!img_save_png(0, path)) std::fprintf(stderr, "quorl6: could not write the screenshot %s\n", path.c_str());
}

// Steps that take no key and need no input point run at once at the start
// (an error may come before the game's first key read).
void run_leading_policy() {
  while (script.nextStep < script.steps.size() && script.steps[script.nextStep].kind == ScriptStep::Errors) {
    err_set_default_answer(script.steps[script.nextStep].goOn);
    script.nextStep++;
  }
}

// ---- Real-time watchdog ----

// The watchdog's view of a run: whether it is over (under the lock), and how
// many input points its game thread has reached.
struct Watch {
  std::mutex mutex;
  std::condition_variable wake;
  bool runDone = false;
  std::atomic<uint64_t> inputPoints{0};
};
Watch watchState;

// What the watchdog enforces, in real seconds (0 = not that one).
struct WatchLimits {
  double total = 0;          // the run still going after this long is ended
  bool totalOnClock = false;  // that limit is the run's clock limit on the real clock
  double stall = 0;          // a game thread that reaches no input point for this long is ended
};

// Ends a run that real time says is stuck: still going after its total
// limit, or whose game thread has reached no input point for the stall limit
// (however slow it is otherwise). A game thread that then reaches no check
// point either is ended with the whole process.
void watch(WatchLimits limits) {
  using Clock = std::chrono::steady_clock;
  const auto seconds = [](double s) { return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s)); };
  std::unique_lock<std::mutex> lock(watchState.mutex);
  const Clock::time_point start = Clock::now();
  const Clock::time_point deadline = start + seconds(limits.total);
  // A stall is looked for a few times within its limit.
  const Clock::duration look = seconds(std::clamp(limits.stall / 4, 0.01, 1.0));
  uint64_t pointsSeen = watchState.inputPoints.load();
  Clock::time_point lastMove = start;
  for (;;) {
    Clock::time_point next = limits.stall > 0 ? Clock::now() + look : deadline;
    if (limits.total > 0) next = std::min(next, deadline);
    if (watchState.wake.wait_until(lock, next, [] { return watchState.runDone; })) return;
    const Clock::time_point now = Clock::now();
    if (limits.total > 0 && now >= deadline) {
      if (limits.totalOnClock) {
        check_request_look();  // the limit is on the real clock: the next check point ends the run
      } else {
        std::fprintf(stderr, "quorl6: real time limit of %g s reached (%s); ending the run\n", limits.total,
                     headless_position().c_str());
        check_request_end_with(SYS_EXIT_TIME_LIMIT);
      }
      break;
    }
    const uint64_t points = watchState.inputPoints.load();
    if (points != pointsSeen) {
      pointsSeen = points;
      lastMove = now;
    } else if (limits.stall > 0 && now - lastMove >= seconds(limits.stall)) {
      std::fprintf(stderr, "quorl6: no input point for %g s of real time (%s); ending the run\n", limits.stall,
                   headless_position().c_str());
      check_request_end_with(SYS_EXIT_TIME_LIMIT);
      break;
    }
  }
  if (watchState.wake.wait_for(lock, std::chrono::seconds(10), [] { return watchState.runDone; })) return;
  std::fprintf(stderr, "quorl6: the game thread does not respond (%s); exiting\n", headless_position().c_str());
  std::_Exit(SYS_EXIT_TIME_LIMIT);
}

// ---- Script ----

// Parses a key script; false with a message naming the bad step.
bool parse_script(const std::string& script, std::vector<ScriptStep>& parsed, std::string& error) {
  parsed.clear();
  for (std::size_t i = 0; i < script.size(); i++) {
    char c = script[i];
    if (c == '\r' || c == '\n' || c == '\t') continue;
    ScriptStep step;
    if (c == '{' && i + 1 < script.size() && script[i + 1] == '{') {
      step.key.character = '{';
      step.source = "{{";
      i++;
    } else if (c == '{') {
      std::size_t close = script.find('}', i);
      if (close == std::string::npos) {
        error = "key script: no closing } for the { at offset " + std::to_string(i);
        return false;
      }
      std::string inner = script.substr(i + 1, close - i - 1);
      step.source = script.substr(i, close - i + 1);
      i = close;
      if (!inner.empty() && inner[0] == '#') continue;
      if (!parse_braced(inner, step)) {
        error = "key script: unknown step " + step.source;
        return false;
      }
    } else {
      step.key.character = uint8_t(c);
      step.source = std::string(1, c);
    }
    parsed.push_back(step);
  }
  return true;
}

// ---- Input points ----

// An input point of the game thread: runs the script steps that are due.
void run_due_steps() {
  std::lock_guard<std::mutex> lock(scriptMutex);
  if (!script.active) return;
  while (script.nextStep < script.steps.size()) {
    if (kbd_waiting() > 0) return;  // the game has not taken every key yet
    const ScriptStep& step = script.steps[script.nextStep];
    double now = time_monotonic();
    switch (step.kind) {
      case ScriptStep::Wait:
        if (now - script.lastStepTime < step.milliseconds / 1000.0) return;
        break;
      case ScriptStep::Idle:
        if (!script.emptyPollSeen) return;
        break;
      case ScriptStep::Key:
        kbd_push_key(step.key.character, step.key.scanCode);
        script.emptyPollSeen = false;
        script.lastStepTime = now;
        script.nextStep++;
        return;  // one key per input point
      case ScriptStep::Flood:
        for (int i = 0; i < step.presses; i++) kbd_push_key(step.key.character, step.key.scanCode);
        script.emptyPollSeen = false;
        script.lastStepTime = now;
        script.nextStep++;
        return;
      case ScriptStep::Shot: take_shot(step); break;
      case ScriptStep::Pause: check_request_pause(); break;
      case ScriptStep::Close: check_request_end(); break;
      case ScriptStep::Errors: err_set_default_answer(step.goOn); break;
    }
    script.lastStepTime = now;
    script.nextStep++;
  }
}

// What the game thread's input points do in a headless run.
void at_input(InputEvent event) {
  watchState.inputPoints.fetch_add(1, std::memory_order_relaxed);
  if (event == InputEvent::Point) {
    run_due_steps();
    return;
  }
  std::lock_guard<std::mutex> lock(scriptMutex);
  if (script.active) script.emptyPollSeen = true;  // {IDLE} waits for this
}

}  // namespace

std::string headless_position() {
  std::lock_guard<std::mutex> lock(scriptMutex);
  const std::size_t steps = script.steps.size();
  if (steps == 0) return "no key script";
  if (script.nextStep >= steps) return "key script finished, " + std::to_string(steps) + " steps";
  return "key script at step " + std::to_string(script.nextStep + 1) + " of " + std::to_string(steps) + ": " +
         script.steps[script.nextStep].source;
}

void headless_reset() {
  std::lock_guard<std::mutex> lock(scriptMutex);
  script = Script{};
}

// ---- Run ----

int display_headless_run(const std::function<int()>& gameRoot, const RunOptions& options) {
  std::vector<ScriptStep> parsed;
  std::string error;
  if (!parse_script(options.keyScript, parsed, error)) {
    std::fprintf(stderr, "quorl6: %s\n", error.c_str());
    return 2;
  }
  {
    std::lock_guard<std::mutex> lock(scriptMutex);
    script = Script{.steps = std::move(parsed), .active = true, .lastStepTime = time_monotonic(),
                    .shotFolder = options.shotFolder};
    err_set_default_answer(true);
    run_leading_policy();
  }
  time_set_limit(options.timeLimit);
  WatchLimits limits;
  limits.totalOnClock = options.timeLimit > 0 && !time_is_virtual();
  limits.total = limits.totalOnClock ? options.timeLimit : options.realTimeLimit;
  limits.stall = options.stallLimit;
  {
    std::lock_guard<std::mutex> lock(watchState.mutex);
    watchState.runDone = false;
  }
  std::thread watchdog;
  if (limits.total > 0 || limits.stall > 0) watchdog = std::thread(watch, limits);

  int code = 0;
  check_set_input_hook(at_input);
  std::thread gameThread([&] { code = gameRoot(); });
  gameThread.join();
  check_set_input_hook(nullptr);
  if (code == SYS_EXIT_TIME_LIMIT && time_limit_passed())
    std::fprintf(stderr, "quorl6: time limit of %g s reached at %s (%s); the run was ended\n", time_limit_seconds(),
                 time_is_virtual() ? "virtual time" : "real time", headless_position().c_str());

  {
    std::lock_guard<std::mutex> lock(watchState.mutex);
    watchState.runDone = true;
  }
  watchState.wake.notify_all();
  if (watchdog.joinable()) watchdog.join();
  time_set_limit(0);
  std::lock_guard<std::mutex> lock(scriptMutex);
  script.active = false;
  return code;
}
