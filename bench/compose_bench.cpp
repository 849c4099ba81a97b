// ComposeScreen (four whole-picture keyed copies) beside its floor, four
// memcpy of a 1920 x 1080 picture, measured in the same run; and
// GenerateTerrain whole beside its floor, reading its two stage pictures'
// files and decoding them with TurboJPEG into fresh buffers, the least any
// stage build must do. Each reports `ratio` = routine time / floor time.
// All threads share one allocator arena that keeps freed memory, so that
// neither side pays page faults for memory handed back to the system and
// mapped again: the floor is then the bare reading and decoding.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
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

// Set before any thread starts (a thread keeps the arena it first used).
const bool allocatorKeepsMemory = [] {
  mallopt(M_ARENA_MAX, 1);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  return true;
}();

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

// The floor of a stage picture: the whole file read into a fresh buffer and
// decoded into another, as the pictures' ARGB words; the pixel count.
size_t ReadAndDecode(const char* path) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return 0;
  std::fseek(f, 0, SEEK_END);
  const long size = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  std::unique_ptr<unsigned char[]> bytes(new unsigned char[size_t(size)]);
  const size_t got = std::fread(bytes.get(), 1, size_t(size), f);
  std::fclose(f);
  tjhandle tj = tjInitDecompress();
  int width = 0, height = 0, subsampling = 0, colourspace = 0;
  size_t pixels = 0;
  if (tjDecompressHeader3(tj, bytes.get(), got, &width, &height, &subsampling, &colourspace) == 0) {
    std::unique_ptr<uint32_t[]> argb(new uint32_t[size_t(width) * size_t(height)]);
    if (tjDecompress2(tj, bytes.get(), got, reinterpret_cast<unsigned char*>(argb.get()), width, width * 4, height,
                      TJPF_BGRA, 0) == 0) {
      pixels = size_t(width) * size_t(height);
    }
    benchmark::DoNotOptimize(argb.get());
    benchmark::ClobberMemory();
  }
  tjDestroy(tj);
  return pixels;
}

void BM_GenerateTerrain(benchmark::State& state) {
  OnGameThread([&state] {
    EnterGameFolder();
    ResetState();
    InitWorld();
    if (ReadAndDecode("Data/sky2.jpg") == 0 || ReadAndDecode("Data/Dirt.jpg") == 0) {
      state.SkipWithError("the stage pictures of the game folder cannot be read");
      return;
    }
    MeasureAgainstFloor(
        state,
        [] {
          for (const char* path : {"Data/sky2.jpg", "Data/Dirt.jpg"}) benchmark::DoNotOptimize(ReadAndDecode(path));
        },
        [] { GenerateTerrain(); });
  });
}
BENCHMARK(BM_GenerateTerrain)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
