// Helpers for tests of the game core and the front end: a temporary game
// folder as the working directory, a headless run of a test body on the game
// thread, reading a picture's pixels and text cells, and stepping the
// random generator. Pixels and text are read with the battlefield and
// screen-text helpers.
#pragma once
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <unistd.h>

#include "game/state.h"
#include "game/world.h"
#include "platform/err.h"
#include "platform/gfx.h"
#include "platform/picture.h"
#include "platform/sys.h"
#include "platform/txt.h"
#include "tests/support/battlefield.h"
#include "tests/support/screen_text.h"

// A fresh folder with Data/, Sounds/ and Music/, made the working directory
// for the test's lifetime.
class TempGameFolder {
 public:
  TempGameFolder() {
    static int counter = 0;
    previous_ = std::filesystem::current_path();
    root_ = std::filesystem::temp_directory_path() /
            ("quorl6-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(root_);
    for (const char* sub : {"Data", "Sounds", "Music"}) std::filesystem::create_directories(root_ / sub);
    std::filesystem::current_path(root_);
  }
  ~TempGameFolder() {
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  // Writes a file below the folder ("Data/Engine.ini").
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(root_ / name, std::ios::binary);
    out << bytes;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(root_ / name, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }
  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path previous_;
  std::filesystem::path root_;
};

// Runs the body on the game thread of a fresh headless platform with the
// virtual clock and without sound output; the error dialog goes on.
// The run ends when the body returns, or after `timeLimit` seconds of the
// run's clock (sys_run then answers SYS_EXIT_TIME_LIMIT).
inline RunOptions HeadlessOptions(const std::string& keys = "", double timeLimit = 3600.0) {
  RunOptions options;
  options.headless = true;
  options.virtualClock = true;
  options.sound = false;
  options.keyScript = keys;
  options.timeLimit = timeLimit;
  return options;
}
inline int RunHeadless(const std::function<void()>& body, const RunOptions& options) {
  sys_reset();
  err_reset();
  return sys_run(body, options);
}
inline int RunHeadless(const std::function<void()>& body, const std::string& keys = "",
                       double timeLimit = 3600.0) {
  return RunHeadless(body, HeadlessOptions(keys, timeLimit));
}

// ---- The random generator: state = (state x 16598013 + 12820163) mod 2^24 ----

constexpr uint32_t RND_MULTIPLIER = 16598013u;
constexpr uint32_t RND_INCREMENT = 12820163u;
constexpr uint32_t RND_MASK = 0xFFFFFFu;

inline uint32_t RndNext(uint32_t state) { return (state * RND_MULTIPLIER + RND_INCREMENT) & RND_MASK; }
// The state before `state` (the multiplier is odd, so it has an inverse).
inline uint32_t RndPrevious(uint32_t state) {
  uint32_t inverse = 1;
  for (int i = 0; i < 5; ++i) inverse *= 2 - RND_MULTIPLIER * inverse;  // Newton: exact mod 2^32
  return ((state - RND_INCREMENT) * inverse) & RND_MASK;
}
// How many values were drawn between two states (at most `limit`, else -1).
inline long RndDrawsBetween(uint32_t from, uint32_t to, long limit = 100000) {
  for (long n = 0; n <= limit; ++n) {
    if (from == to) return n;
    from = RndNext(from);
  }
  return -1;
}
// Sets the generator so that the next sys_rnd returns value / 2^24.
inline void RndSetNext(uint32_t value) { sys_set_rnd_state(RndPrevious(value)); }

// A short mono 16-bit WAV file of silence (`samples` at 22050 Hz).
inline std::string SilentWav(uint32_t samples = 2205) {
  auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  const uint32_t dataBytes = samples * 2;
  return "RIFF" + u32(36 + dataBytes) + "WAVE" + "fmt " + u32(16) + u16(1) + u16(1) + u32(22050) +
         u32(44100) + u16(2) + u16(16) + "data" + u32(dataBytes) + std::string(dataBytes, '\0');
}

// In an empty game folder, headless: the shared state reset and the world
// built (six pictures, screenImage the black screen), then the body.
inline void RunOnBattlefield(const std::function<void()>& body) {
  TempGameFolder folder;
  RunHeadless([&body] {
    ResetState();
    InitWorld();
    body();
  });
}
