// CollapseTerrain over its largest window (radius 100, 203 columns) on a stage
// whose every column holds a floating block, beside a floor: one memcpy of the
// terrain picture (the collapse ends with a pass over the whole layer, so it
// can never cost less than about that). And a NUKE's drawing (crater,
// flash and 1,000 pulse rings, loopsPerSecond 0) beside a floor of one clear
// of a 1920 x 1080 picture. Each reports its ratio to the floor.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "game/collapse.h"
#include "game/explode.h"
#include "game/state.h"
#include "game/world.h"
#include "platform/gfx.h"
#include "platform/picture.h"
#include "platform/sys.h"
#include "platform/time.h"

namespace {

constexpr int W = 1920;
constexpr int H = 1080;
constexpr uint32_t GROUND = 0xFF005000u;
constexpr int BLOCK_TOP = 120;     // blocks from row 120 to 399
constexpr int BLOCK_BOTTOM = 399;  // over air down to the first scanned row, 602
constexpr int IMPACT_X = 960;
constexpr int IMPACT_Y = 500;

using Clock = std::chrono::steady_clock;

void MakeStage() {
  sys_reset();
  // The blast sound is missing here: its beep holds the caller, which on the
  // virtual clock costs no real time.
  time_use_virtual(true);
  ResetState();
  InitWorld();
}

// Reports the figure, its floor and their ratio, per iteration.
void ReportRatio(benchmark::State& state, const char* name, double seconds, double floorSeconds) {
  double n = static_cast<double>(state.iterations());
  state.counters[name] = seconds / n * 1e3;
  state.counters["floor_ms"] = floorSeconds / n * 1e3;
  state.counters["ratio"] = seconds / floorSeconds;
}

// Floating blocks in every column, textured by row on the layer.
void FillBlocks(std::vector<uint32_t>& mask, std::vector<uint32_t>& layer) {
  std::fill(mask.begin(), mask.end(), 0u);
  std::fill(layer.begin(), layer.end(), 0u);
  for (int y = BLOCK_TOP; y <= BLOCK_BOTTOM; ++y) {
    for (int x = 0; x < W; ++x) {
      mask[static_cast<size_t>(y) * W + x] = GROUND;
      layer[static_cast<size_t>(y) * W + x] = 0xFF000000u | static_cast<uint32_t>(y * 977 + x);
    }
  }
}

void BM_CollapseRadius100(benchmark::State& state) {
  MakeStage();
  std::vector<uint32_t> mask(static_cast<size_t>(W) * H), layer(mask.size());
  FillBlocks(mask, layer);
  Picture* maskPicture = gfx_picture(terrainMask);
  Picture* layerPicture = gfx_picture(terrainLayer);
  std::vector<uint32_t> copy(layer.size());
  double collapseSeconds = 0, floorSeconds = 0;
  for (auto _ : state) {
    std::copy(mask.begin(), mask.end(), maskPicture->pixels.begin());
    std::copy(layer.begin(), layer.end(), layerPicture->pixels.begin());
    terrainTop = 100;
    blastRadius = 100;
    shotCount = 1;
    turnState = TURN_PLAYER1;
    shots[1].weapon = WEAPON_NUKE;
    shots[1].x = IMPACT_X;
    shots[1].y = IMPACT_Y;
    auto t0 = Clock::now();
    CollapseTerrain();
    auto t1 = Clock::now();
    collapseSeconds += std::chrono::duration<double>(t1 - t0).count();

    std::copy(layer.begin(), layer.end(), layerPicture->pixels.begin());
    auto t2 = Clock::now();
    std::memcpy(copy.data(), layerPicture->pixels.data(), copy.size() * sizeof(uint32_t));
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
    auto t3 = Clock::now();
    floorSeconds += std::chrono::duration<double>(t3 - t2).count();
  }
  ReportRatio(state, "collapse_ms", collapseSeconds, floorSeconds);
}
BENCHMARK(BM_CollapseRadius100)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_NukeDrawing(benchmark::State& state) {
  MakeStage();
  double nukeSeconds = 0, floorSeconds = 0;
  for (auto _ : state) {
    loopsPerSecond = 0;
    turnState = TURN_PLAYER1;
    shots[1].weapon = WEAPON_NUKE;
    auto t0 = Clock::now();
    Explode(960, 540);
    auto t1 = Clock::now();
    nukeSeconds += std::chrono::duration<double>(t1 - t0).count();

    gfx_set_dest(composeImage);
    auto t2 = Clock::now();
    gfx_cls();
    auto t3 = Clock::now();
    floorSeconds += std::chrono::duration<double>(t3 - t2).count();
  }
  ReportRatio(state, "nuke_ms", nukeSeconds, floorSeconds);
}
BENCHMARK(BM_NukeDrawing)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
