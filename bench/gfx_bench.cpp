// Picture operations beside their floors, measured alternately in the same
// run: img_put of a whole 1920 x 1080 picture (opaque, transparent, mixed)
// beside memcpy of the same bytes; gfx_paint of about 60 % of the picture
// beside one straight pass that compares each pixel of that area with the
// border and writes the fill; img_load of a 1920 x 1080 JPEG beside
// tjDecompress2 alone; gfx_clear_color of a whole terrain-like picture beside
// memcpy of it; and 1,000 circles and a screenful of text on their own.
// Each reports `ratio` = operation time / floor time where there is a floor.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/gfx.h"
#include "platform/picture.h"
#include "platform/txt.h"

namespace {

constexpr int W = 1920;
constexpr int H = 1080;
constexpr uint32_t BORDER = 0xFF005000u;
constexpr uint32_t FILL = 0xFF806040u;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

double Time(const std::function<void()>& body) {
  auto t0 = Clock::now();
  body();
  return Seconds(t0, Clock::now());
}

// Runs `prepare` untimed, then the floor and the operation alternately; the
// operation's time is the benchmark's, the floor's and the ratio are counters.
void MeasureAgainstFloor(benchmark::State& state, const std::function<void()>& prepare,
                         const std::function<void()>& floor, const std::function<void()>& operation) {
  double floorTotal = 0, opTotal = 0;
  for (auto _ : state) {
    if (prepare) prepare();
    floorTotal += Time(floor);
    benchmark::ClobberMemory();
    if (prepare) prepare();
    double t = Time(operation);
    benchmark::ClobberMemory();
    opTotal += t;
    state.SetIterationTime(t);
  }
  double n = double(state.iterations());
  state.counters["op_ms"] = opTotal / n * 1e3;
  state.counters["floor_ms"] = floorTotal / n * 1e3;
  state.counters["ratio"] = opTotal / floorTotal;
}

// ---- img_put ----

// 0 opaque, 1 transparent, 2 mixed: opaque ground under transparent sky with
// a ragged surface, as the terrain layer looks, and some blended pixels.
void FillSource(Picture& p, int kind) {
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      uint32_t rgb = uint32_t(x * 31 + y * 17) & 0xFFFFFFu;
      uint32_t& px = p.pixels[size_t(y) * W + x];
      if (kind == 0) px = 0xFF000000u | rgb;
      else if (kind == 1) px = rgb;
      else {
        int surface = 500 + (x * 7919 % 97) - 48;
        px = y > surface ? 0xFF000000u | rgb : (y == surface ? 0x80000000u | rgb : 0u);
      }
    }
  }
}

void BM_ImgPut(benchmark::State& state) {
  gfx_reset();
  PictureHandle src = img_new(W, H, 32);
  PictureHandle dst = img_new(W, H, 32);
  FillSource(*gfx_picture(src), int(state.range(0)));
  const auto& pixels = gfx_picture(src)->pixels;
  std::vector<uint32_t> from(pixels.begin(), pixels.end()), to(from.size());
  MeasureAgainstFloor(
      state, nullptr, [&] { std::memcpy(to.data(), from.data(), from.size() * 4); }, [&] { img_put(src, dst); });
  state.SetLabel(state.range(0) == 0 ? "opaque" : state.range(0) == 1 ? "transparent" : "mixed");
}
BENCHMARK(BM_ImgPut)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- gfx_paint ----

// A border rectangle around 1488 x 836 pixels (60 % of the picture), with
// scattered pixels of the fill colour inside; the fill starts in the middle.
constexpr int AREA_X0 = 216, AREA_Y0 = 122, AREA_X1 = AREA_X0 + 1487, AREA_Y1 = AREA_Y0 + 835;

void BM_Paint(benchmark::State& state) {
  gfx_reset();
  PictureHandle pic = img_new(W, H, 32);
  gfx_set_dest(pic);
  Picture& p = *gfx_picture(pic);
  std::vector<uint32_t> start(p.pixels.size(), 0xFF102030u);
  for (int x = AREA_X0 - 1; x <= AREA_X1 + 1; ++x) start[size_t(AREA_Y0 - 1) * W + x] = start[size_t(AREA_Y1 + 1) * W + x] = BORDER;
  for (int y = AREA_Y0 - 1; y <= AREA_Y1 + 1; ++y) start[size_t(y) * W + AREA_X0 - 1] = start[size_t(y) * W + AREA_X1 + 1] = BORDER;
  for (size_t i = 0; i < start.size(); i += 1237) {
    if (start[i] != BORDER) start[i] = FILL;
  }
  MeasureAgainstFloor(
      state, [&] { std::copy(start.begin(), start.end(), p.pixels.begin()); },
      [&] {
        for (int y = AREA_Y0; y <= AREA_Y1; ++y) {
          uint32_t* row = p.pixels.data() + size_t(y) * W;
          for (int x = AREA_X0; x <= AREA_X1; ++x)
            if (row[x] != BORDER) row[x] = FILL;
        }
      },
      [&] { gfx_paint(float((AREA_X0 + AREA_X1) / 2), float((AREA_Y0 + AREA_Y1) / 2), FILL, BORDER); });
}
BENCHMARK(BM_Paint)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- gfx_clear_color ----

// A terrain layer as the stage build leaves it before its clear-colour pass:
// opaque black air over textured ground, some of whose pixels are black too.
void BM_ClearColor(benchmark::State& state) {
  gfx_reset();
  PictureHandle pic = img_new(W, H, 32);
  gfx_set_dest(pic);
  Picture& p = *gfx_picture(pic);
  std::vector<uint32_t> start(p.pixels.size());
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      int surface = 500 + (x * 7919 % 97) - 48;
      uint32_t rgb = uint32_t(x * 31 + y * 17) % 4099 == 0 ? 0 : uint32_t(x * 31 + y * 17) & 0xFFFFFFu;
      start[size_t(y) * W + x] = 0xFF000000u | (y > surface ? rgb : 0);
    }
  }
  std::vector<uint32_t> to(start.size());
  MeasureAgainstFloor(
      state, [&] { std::copy(start.begin(), start.end(), p.pixels.begin()); },
      [&] { std::memcpy(to.data(), p.pixels.data(), to.size() * 4); }, [] { gfx_clear_color(0xFF000000u); });
}
BENCHMARK(BM_ClearColor)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- img_load ----

// A 1920 x 1080 JPEG with some texture, written once into the working folder
// (game file names are relative to it).
const std::vector<unsigned char>& TestJpeg(std::string& path) {
  static std::vector<unsigned char> bytes;
  path = "gfx_bench_1920x1080.jpg";
  if (bytes.empty()) {
    std::vector<unsigned char> rgb(size_t(W) * H * 3);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        unsigned char* c = &rgb[(size_t(y) * W + x) * 3];
        c[0] = uint8_t(x / 8 + y / 5);
        c[1] = uint8_t((x * y) >> 7);
        c[2] = uint8_t(y / 4 + ((x * 2654435761u) >> 29));
      }
    tjhandle tj = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    tjCompress2(tj, rgb.data(), W, 0, H, TJPF_RGB, &jpeg, &size, TJSAMP_420, 90, 0);
    bytes.assign(jpeg, jpeg + size);
    tjFree(jpeg);
    tjDestroy(tj);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(size));
  }
  return bytes;
}

void BM_ImgLoad(benchmark::State& state) {
  gfx_reset();
  std::string path;
  const std::vector<unsigned char>& jpeg = TestJpeg(path);
  PictureHandle probe = img_load(path);
  if (probe == -1) {
    state.SkipWithError("img_load cannot read the test picture");
    return;
  }
  img_free(probe);
  std::vector<uint32_t> out(size_t(W) * H);
  tjhandle tj = tjInitDecompress();
  MeasureAgainstFloor(
      state, nullptr,
      [&] {
        tjDecompress2(tj, jpeg.data(), (unsigned long)jpeg.size(), reinterpret_cast<unsigned char*>(out.data()), W,
                      W * 4, H, TJPF_BGRA, 0);
      },
      [&] { img_free(img_load(path)); });
  tjDestroy(tj);
}
BENCHMARK(BM_ImgLoad)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- Circles and text ----

void BM_Circles(benchmark::State& state) {
  gfx_reset();
  gfx_set_dest(img_new(W, H, 32));
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) gfx_circle(960 + i % 7, 540 - i % 5, 1 + i % 100, 0xFFFFFFFFu);
  }
}
BENCHMARK(BM_Circles)->Unit(benchmark::kMicrosecond);

void BM_PrintScreenful(benchmark::State& state) {
  gfx_reset();
  gfx_set_dest(img_new(W, H, 32));
  const std::string row(240, 'W');
  for (auto _ : state) {
    for (int r = 0; r < 67; ++r) txt_print(row, false);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 240 * 67);
}
BENCHMARK(BM_PrintScreenful)->Unit(benchmark::kMillisecond);

}  // namespace
