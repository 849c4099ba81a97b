// Opening a music track: the game stands still while snd_open decodes it,
// so it is measured beside a floor in the same iteration and reported as
// their ratio. The floor is the least any opening must do: fread of the
// whole file and a bare libmpg123 decode of its bytes, both into buffers
// allocated once before the loop. The audio device is open as in the game.
// The track (3 minutes, 44.1 kHz stereo, 128 kbit/s) is made once with the
// lame encoder; a 48 kHz copy shows what resampling to the device's rate costs.
#include <benchmark/benchmark.h>
#include <mpg123.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/snd.h"

namespace {

namespace fs = std::filesystem;

const std::string DIR = "snd_bench_files";
constexpr double TRACK_SECONDS = 180.0;

// A slow two-voice melody, so the encoder has something like music to code.
std::string track_wav(int rate) {
  const size_t frames = size_t(TRACK_SECONDS * rate);
  std::string b;
  auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) b += char(v >> (8 * i)); };
  auto u16 = [&](uint16_t v) { b += char(v); b += char(v >> 8); };
  uint32_t data = uint32_t(frames * 4);
  b += "RIFF"; u32(36 + data); b += "WAVEfmt "; u32(16); u16(1); u16(2);
  u32(uint32_t(rate)); u32(uint32_t(rate * 4)); u16(4); u16(16);
  b += "data"; u32(data);
  b.reserve(b.size() + data);
  for (size_t i = 0; i < frames; ++i) {
    double t = double(i) / rate;
    int note = int(t * 4) % 8;
    double a = 220.0 * std::pow(2.0, note / 12.0), c = 330.0 * std::pow(2.0, (7 - note) / 12.0);
    int16_t l = int16_t(8000 * std::sin(2 * M_PI * a * t) + 4000 * std::sin(2 * M_PI * c * t));
    int16_t r = int16_t(4000 * std::sin(2 * M_PI * a * t) + 8000 * std::sin(2 * M_PI * c * t));
    u16(uint16_t(l));
    u16(uint16_t(r));
  }
  return b;
}

// The MP3 file of the track at that rate, made on first use; empty without lame.
std::string track_mp3(int rate) {
  std::string mp3 = DIR + "/track" + std::to_string(rate) + ".mp3";
  if (fs::exists(mp3)) return mp3;
  fs::create_directories(DIR);
  std::string wav = DIR + "/track.wav";
  std::ofstream(wav, std::ios::binary) << track_wav(rate);
  std::string cmd = "lame --quiet -b 128 " + wav + " " + mp3 + ".part && mv " + mp3 + ".part " + mp3;
  int rc = std::system(cmd.c_str());
  fs::remove(wav);
  return rc == 0 ? mp3 : "";
}

// The floor's reading: the whole file by fread into a buffer of its size; the bytes read.
size_t read_file(const std::string& path, std::vector<unsigned char>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return 0;
  size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return got;
}

// The floor's decoding: libmpg123 on the file's bytes, 16-bit out, into `out`.
size_t bare_decode(const std::vector<unsigned char>& bytes, size_t size, std::vector<unsigned char>& out) {
  mpg123_handle* mh = mpg123_new(nullptr, nullptr);
  mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
  mpg123_open_feed(mh);
  size_t filled = 0, done = 0;
  mpg123_decode(mh, bytes.data(), size, nullptr, 0, &done);
  while (true) {
    int rc = mpg123_decode(mh, nullptr, 0, out.data() + filled, std::min<size_t>(out.size() - filled, 1 << 18), &done);
    filled += done;
    if (rc != MPG123_OK && rc != MPG123_NEW_FORMAT) break;
  }
  mpg123_delete(mh);
  return filled;
}

double seconds_of(const auto& f) {
  auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Arg 0: the 44.1 kHz track (no resampling, the device's rate); 1: the 48 kHz one.
void BM_SndOpenTrack(benchmark::State& state) {
  const int rate = state.range(0) == 1 ? 48000 : 44100;
  std::string mp3 = track_mp3(rate);
  if (mp3.empty()) {
    state.SkipWithError("lame not available");
    return;
  }
  mpg123_init();
  snd_start(true);
  std::vector<unsigned char> bytes(fs::file_size(mp3));
  std::vector<unsigned char> out(size_t(TRACK_SECONDS * rate * 4) + (1 << 20));
  double bare = 0, open = 0;
  for (auto _ : state) {
    bare += seconds_of([&] { benchmark::DoNotOptimize(bare_decode(bytes, read_file(mp3, bytes), out)); });
    SoundHandle h = 0;
    open += seconds_of([&] { h = snd_open(mp3, "VOL,SYNC"); });
    if (h == 0) {
      state.SkipWithError("snd_open could not read the track");
      break;
    }
    snd_close(h);
  }
  snd_shutdown();
  const double n = double(state.iterations());
  state.counters["bare_ms"] = bare / n * 1000;
  state.counters["open_ms"] = open / n * 1000;
  state.counters["ratio"] = open / bare;
}
BENCHMARK(BM_SndOpenTrack)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
