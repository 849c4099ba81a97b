// A shell's whole flight across an empty field (about 430 steps of StepShell,
// loopsPerSecond 0 so no step waits) beside its floor: the same steps done by
// hand on plain pixel arrays (the integration, the four pixel reads of the
// ground, ring and under-colour tests and the two 2 x 2 box fills). Reports
// the ratio of the two.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include "game/shell.h"
#include "game/state.h"
#include "game/world.h"
#include "platform/gfx.h"
#include "platform/picture.h"
#include "platform/sys.h"

namespace {

constexpr int W = 1920;
constexpr int H = 1080;
constexpr double START_X = 0;
constexpr double START_Y = 1000;
constexpr double START_V = 4.5;  // angle 45, velocity 50

using Clock = std::chrono::steady_clock;

void Launch() {
  shots[1] = ShotRecord{};
  shots[1].x = START_X;
  shots[1].y = START_Y;
  shots[1].vx = START_V;
  shots[1].vy = -START_V;
  shots[1].active = SHOT_FLYING;
}

int Pixel(float value) { return static_cast<int>(std::nearbyint(value)); }

uint32_t Read(const std::vector<uint32_t>& picture, float x, float y) {
  const int px = Pixel(x), py = Pixel(y);
  if (px < 0 || py < 0 || px >= W || py >= H) return 0xFFFFFFFFu;
  return picture[static_cast<size_t>(py) * W + px];
}

void Box(std::vector<uint32_t>& picture, float x, float y, uint32_t colour) {
  for (int py = Pixel(y); py <= Pixel(y + 1); py++)
    for (int px = Pixel(x); px <= Pixel(x + 1); px++)
      if (px >= 0 && py >= 0 && px < W && py < H) picture[static_cast<size_t>(py) * W + px] = colour;
}

// The floor: one flight's steps written straight on the arrays; returns the steps.
int FlyByHand(const std::vector<uint32_t>& mask, std::vector<uint32_t>& screen, const std::vector<uint32_t>& rings) {
  double x = START_X, y = START_Y, vx = START_V, vy = -START_V;
  uint32_t under = 0;
  int steps = 0;
  for (;;) {
    steps++;
    const float oldX = static_cast<float>(x), oldY = static_cast<float>(y);
    vx += wind / 5000.0;
    x += vx;
    vy += gravity;
    y += vy;
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    if (Read(mask, fx, fy) == keyColour) break;
    if (Read(screen, fx, fy) == 0xFFFEFEFFu && Read(rings, fx, fy) == 0xFFFEFEFFu) break;
    Box(screen, oldX, oldY, under);
    under = Read(screen, fx, fy);
    Box(screen, fx, fy, 0xFFFF9B37u);
    if (x > W + 2 || x < -2) break;
  }
  return steps;
}

void BM_ShellFlight(benchmark::State& state) {
  sys_reset();
  ResetState();
  InitWorld();
  turnState = TURN_PLAYER1;
  player2.x = -100;  // no near-miss box on the way
  const std::vector<uint32_t> mask(static_cast<size_t>(W) * H, 0u), rings(mask.size(), 0u);
  std::vector<uint32_t> screen(mask.size(), 0xFF000000u);
  double flightSeconds = 0, floorSeconds = 0;
  int steps = 0;
  for (auto _ : state) {
    Launch();
    const auto t0 = Clock::now();
    while (shots[1].active == SHOT_FLYING) StepShell(1);
    const auto t1 = Clock::now();
    steps = FlyByHand(mask, screen, rings);
    benchmark::DoNotOptimize(screen.data());
    const auto t2 = Clock::now();
    flightSeconds += std::chrono::duration<double>(t1 - t0).count();
    floorSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["steps"] = steps;
  state.counters["flight_us"] = flightSeconds / n * 1e6;
  state.counters["floor_us"] = floorSeconds / n * 1e6;
  state.counters["ratio"] = flightSeconds / floorSeconds;
}
BENCHMARK(BM_ShellFlight)->Unit(benchmark::kMicrosecond);

}  // namespace
