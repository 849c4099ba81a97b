// ComposeScreen (four whole-picture keyed copies) beside its floor, four
// memcpy of a 1920 x 1080 picture, measured in the same run; and
// GenerateTerrain whole beside its floor, the two bare stage-picture loads
// plus four memcpy. Each reports `ratio` = routine time / floor time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

#include "game/state.h"
#include "game/terrain.h"
#include "game/world.h"
#include "platform/gfx.h"
#include "platform/sys.h"

namespace {

constexpr std::size_t PICTURE_BYTES = 1920u * 1080u * 4u;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// Runs the body on the platform's game thread, headless and silent.
void OnGameThread(const std::function<void()>& body) {
  RunOptions options;
  options.headless = true;
  options.sound = false;
  sys_run(body, options);
}

// The stage pictures live in the built game folder; find it from the
// working directory or next to the bench executable.
void EnterGameFolder() {
  namespace fs = std::filesystem;
  for (const fs::path& candidate :
       {fs::current_path(), fs::current_path() / "game-folder", fs::current_path() / ".." / "game-folder",
        fs::read_symlink("/proc/self/exe").parent_path() / ".." / "game-folder"}) {
    if (fs::exists(candidate / "Data" / "sky2.jpg")) {
      fs::current_path(candidate);
      return;
    }
  }
}

void FourCopies(std::vector<uint8_t>& from, std::vector<uint8_t>& to) {
  for (int i = 0; i < 4; ++i) {
    std::memcpy(to.data(), from.data(), PICTURE_BYTES);
    benchmark::ClobberMemory();
  }
}

// Times the floor and the routine alternately; the routine's time is the
// benchmark's, and the ratio of the two totals is reported.
void MeasureAgainstFloor(benchmark::State& state, const std::function<void()>& floor,
                         const std::function<void()>& routine) {
  double floorTime = 0, routineTime = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    floor();
    const auto t1 = Clock::now();
    routine();
    const auto t2 = Clock::now();
    floorTime += Seconds(t0, t1);
    routineTime += Seconds(t1, t2);
    state.SetIterationTime(Seconds(t1, t2));
  }
  state.counters["floor_ms"] = floorTime * 1000 / static_cast<double>(state.iterations());
  state.counters["ratio"] = routineTime / floorTime;
}

void BM_ComposeScreen(benchmark::State& state) {
  OnGameThread([&state] {
    EnterGameFolder();
    ResetState();
    InitWorld();
    GenerateTerrain();
    std::vector<uint8_t> from(PICTURE_BYTES, 1), to(PICTURE_BYTES);
    MeasureAgainstFloor(state, [&] { FourCopies(from, to); }, [] { ComposeScreen(); });
  });
}
BENCHMARK(BM_ComposeScreen)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_GenerateTerrain(benchmark::State& state) {
  OnGameThread([&state] {
    EnterGameFolder();
    ResetState();
    InitWorld();
    std::vector<uint8_t> from(PICTURE_BYTES, 1), to(PICTURE_BYTES);
    MeasureAgainstFloor(
        state,
        [&] {
          for (const char* name : {"Data\\sky2.jpg", "Data\\Dirt.jpg"}) img_free(img_load(name));
          FourCopies(from, to);
        },
        [] { GenerateTerrain(); });
  });
}
BENCHMARK(BM_GenerateTerrain)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
