// Oscillators, filters, effects and file output for the sound and music tools.
#include "tools/synth.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>

namespace synth {

// ---- Random numbers ----

uint32_t Rng::next_u32() {
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return static_cast<uint32_t>(state >> 16);
}
double Rng::uniform() { return next_u32() / 4294967296.0; }
double Rng::bipolar() { return uniform() * 2.0 - 1.0; }
int Rng::below(int n) { return static_cast<int>(uniform() * n); }

// ---- Oscillators ----

namespace {
// Polynomial band-limited step: smooths the jump of a saw or pulse edge over
// one sample on either side, which keeps the high notes free of aliasing.
double blep(double t, double dt) {
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0;
  }
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return t * t + t + t + 1.0;
  }
  return 0.0;
}
}  // namespace

double osc_sine(double phase) { return std::sin(2.0 * PI * phase); }
double osc_saw(double phase, double dt) { return 2.0 * phase - 1.0 - blep(phase, dt); }
double osc_pulse(double phase, double dt, double duty) {
  double v = phase < duty ? 1.0 : -1.0;
  double shifted = phase + 1.0 - duty;
  shifted -= std::floor(shifted);
  // Centre the wave so narrow pulses carry no offset.
  return v + blep(phase, dt) - blep(shifted, dt) - (2.0 * duty - 1.0);
}
double osc_triangle(double phase) { return 4.0 * std::abs(phase - 0.5) - 1.0; }
double advance(double phase, double dt) {
  phase += dt;
  return phase - std::floor(phase);
}
double midi_to_hz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

// ---- Envelopes ----

double adsr(double t, double length, double attack, double decay, double sustain, double release) {
  if (t < 0) return 0;
  auto held = [&](double u) {
    if (u < attack) return u / attack;
    if (u < attack + decay) return 1.0 - (1.0 - sustain) * (u - attack) / decay;
    return sustain;
  };
  if (t < length) return held(t);
  double r = t - length;
  if (r >= release) return 0;
  return held(length) * (1.0 - r / release);
}

double decay60(double t, double time) { return t < 0 ? 0 : std::exp(-6.907755 * t / time); }

// ---- Filters ----

void Svf::process(double x, double cutoffHz, double resonance) {
  double fc = std::clamp(cutoffHz, 10.0, RATE * 0.45);
  double g = std::tan(PI * fc / RATE);
  double k = 2.0 - 2.0 * std::clamp(resonance, 0.0, 0.98);
  double a1 = 1.0 / (1.0 + g * (g + k));
  double a2 = g * a1;
  double a3 = g * a2;
  double v3 = x - ic2;
  double v1 = a1 * ic1 + a2 * v3;
  double v2 = ic2 + a2 * ic1 + a3 * v3;
  ic1 = 2.0 * v1 - ic1;
  ic2 = 2.0 * v2 - ic2;
  low = v2;
  band = v1;
  high = x - k * v1 - v2;
}

double OnePole::lowpass(double x, double cutoffHz) {
  double a = 1.0 - std::exp(-2.0 * PI * cutoffHz / RATE);
  z += a * (x - z);
  return z;
}
double OnePole::highpass(double x, double cutoffHz) { return x - lowpass(x, cutoffHz); }

// ---- Stereo buffers, effects and levels ----

void Stereo::add(size_t frame, double value, double pan) {
  if (frame >= left.size()) return;
  double angle = (std::clamp(pan, -1.0, 1.0) + 1.0) * PI / 4.0;
  left[frame] += static_cast<float>(value * std::cos(angle) * 1.41421356);
  right[frame] += static_cast<float>(value * std::sin(angle) * 1.41421356);
}

namespace {
struct Comb {
  std::vector<float> line;
  size_t pos = 0;
  float store = 0;
  float run(float x, float feedback, float damp) {
    float y = line[pos];
    store = y * (1 - damp) + store * damp;
    line[pos] = x + store * feedback;
    pos = (pos + 1) % line.size();
    return y;
  }
};
struct Allpass {
  std::vector<float> line;
  size_t pos = 0;
  float run(float x) {
    float b = line[pos];
    line[pos] = x + b * 0.5f;
    pos = (pos + 1) % line.size();
    return b - x;
  }
};
}  // namespace

void reverb(const Stereo& in, Stereo& out, double roomSize, double damping, double wet) {
  static const int COMBS[] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
  static const int ALLPASSES[] = {556, 441, 341, 225};
  constexpr int SPREAD = 23;
  float feedback = static_cast<float>(roomSize * 0.28 + 0.7);
  float damp = static_cast<float>(damping * 0.4);
  for (int channel = 0; channel < 2; ++channel) {
    std::vector<Comb> combs;
    std::vector<Allpass> allpasses;
    for (int c : COMBS) combs.push_back({std::vector<float>(c + channel * SPREAD, 0.0f)});
    for (int a : ALLPASSES) allpasses.push_back({std::vector<float>(a + channel * SPREAD, 0.0f)});
    const std::vector<float>& src = channel ? in.right : in.left;
    std::vector<float>& dst = channel ? out.right : out.left;
    for (size_t i = 0; i < src.size() && i < dst.size(); ++i) {
      float x = src[i] * 0.015f;
      float y = 0;
      for (Comb& c : combs) y += c.run(x, feedback, damp);
      for (Allpass& a : allpasses) y = a.run(y);
      dst[i] += static_cast<float>(y * wet);
    }
  }
}

void echo(Stereo& buffer, double delaySeconds, double feedback, double mix) {
  size_t delay = static_cast<size_t>(delaySeconds * RATE);
  if (delay == 0) return;
  std::vector<float> wetL(buffer.frames(), 0.0f), wetR(buffer.frames(), 0.0f);
  for (size_t i = delay; i < buffer.frames(); ++i) {
    // Ping-pong: each repeat crosses to the other side.
    wetL[i] = static_cast<float>((buffer.right[i - delay] + wetR[i - delay]) * feedback);
    wetR[i] = static_cast<float>((buffer.left[i - delay] + wetL[i - delay]) * feedback);
  }
  for (size_t i = 0; i < buffer.frames(); ++i) {
    buffer.left[i] += static_cast<float>(wetL[i] * mix);
    buffer.right[i] += static_cast<float>(wetR[i] * mix);
  }
}

void normalise(std::vector<float>& samples, double peak) {
  float top = 0;
  for (float s : samples) top = std::max(top, std::abs(s));
  if (top <= 0) return;
  float gain = static_cast<float>(peak / top);
  for (float& s : samples) s *= gain;
}

void normalise(Stereo& buffer, double peak) {
  float top = 0;
  for (size_t i = 0; i < buffer.frames(); ++i) top = std::max({top, std::abs(buffer.left[i]), std::abs(buffer.right[i])});
  if (top <= 0) return;
  float gain = static_cast<float>(peak / top);
  for (size_t i = 0; i < buffer.frames(); ++i) {
    buffer.left[i] *= gain;
    buffer.right[i] *= gain;
  }
}

void fade_edges(std::vector<float>& samples, double inSeconds, double outSeconds) {
  size_t in = std::min(samples.size(), static_cast<size_t>(inSeconds * RATE));
  size_t out = std::min(samples.size(), static_cast<size_t>(outSeconds * RATE));
  for (size_t i = 0; i < in; ++i) samples[i] *= static_cast<float>(double(i) / in);
  for (size_t i = 0; i < out; ++i) samples[samples.size() - 1 - i] *= static_cast<float>(double(i) / out);
}

// ---- Files ----

namespace {
void put_u32(FILE* f, uint32_t v) {
  uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  std::fwrite(b, 1, 4, f);
}
void put_u16(FILE* f, uint16_t v) {
  uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
  std::fwrite(b, 1, 2, f);
}

// The raw writer: every file goes through a scratch name first (below).
bool write_wav_file(const std::string& path, const std::vector<float>& samples, int channels) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
  std::fwrite("RIFF", 1, 4, f);
  put_u32(f, 36 + dataBytes);
  std::fwrite("WAVEfmt ", 1, 8, f);
  put_u32(f, 16);
  put_u16(f, 1);  // PCM
  put_u16(f, static_cast<uint16_t>(channels));
  put_u32(f, RATE);
  put_u32(f, RATE * channels * 2);
  put_u16(f, static_cast<uint16_t>(channels * 2));
  put_u16(f, 16);
  std::fwrite("data", 1, 4, f);
  put_u32(f, dataBytes);
  std::vector<int16_t> pcm(samples.size());
  for (size_t i = 0; i < samples.size(); ++i)
    pcm[i] = static_cast<int16_t>(std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f));
  for (int16_t s : pcm) put_u16(f, static_cast<uint16_t>(s));
  bool ok = !std::ferror(f);
  return std::fclose(f) == 0 && ok;
}

// A name beside `path` that is this process's alone: two builds of one game
// folder at once (or a step started again while an earlier run still
// encodes) never write, read or delete each other's scratch files.
std::string scratch_name(const std::string& path, const char* suffix) {
  return path + "." + std::to_string(getpid()) + suffix;
}

// Gives a finished scratch file its name in one step, so that no reader and
// no stopped build ever sees a half-written file under the real name.
bool move_into_place(const std::string& scratch, const std::string& path) {
  if (std::rename(scratch.c_str(), path.c_str()) == 0) return true;
  std::remove(scratch.c_str());
  return false;
}

// Hands the samples to an encoder as a scratch WAV; `command` gets the WAV's
// and the scratch output's names and gives the encoder's arguments. The
// samples are let go before the encoder runs.
template <typename Command>
bool encode(const std::string& path, std::vector<float> samples, int channels, Command command) {
  const std::string wav = scratch_name(path, ".tmp.wav"), part = scratch_name(path, ".part");
  bool ok = write_wav_file(wav, samples, channels);
  std::vector<float>().swap(samples);
  ok = ok && run_program(command(wav, part)) && move_into_place(part, path);
  std::remove(wav.c_str());
  std::remove(part.c_str());
  if (!ok) std::fprintf(stderr, "cannot encode %s\n", path.c_str());
  return ok;
}
}  // namespace

bool write_wav(const std::string& path, const std::vector<float>& samples, int channels) {
  const std::string part = scratch_name(path, ".part");
  if (write_wav_file(part, samples, channels) && move_into_place(part, path)) return true;
  std::remove(part.c_str());
  return false;
}

std::vector<float> interleave(const Stereo& buffer) {
  std::vector<float> out(buffer.frames() * 2);
  for (size_t i = 0; i < buffer.frames(); ++i) {
    out[2 * i] = buffer.left[i];
    out[2 * i + 1] = buffer.right[i];
  }
  return out;
}

// posix_spawn rather than fork: a tool holding a whole rendered song does not
// ask the kernel for a second copy of its memory just to start the encoder.
bool run_program(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
  int status = 0;
  pid_t done;
  do done = waitpid(pid, &status, 0);
  while (done < 0 && errno == EINTR);
  return done == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool write_mp3(const std::string& lame, const std::string& path, std::vector<float> samples, int channels, int kbps) {
  return encode(path, std::move(samples), channels, [&](const std::string& wav, const std::string& out) {
    return std::vector<std::string>{lame, "--quiet", "--noreplaygain", "-q", "2", "--cbr", "-b", std::to_string(kbps),
                                    "--resample", "44.1", "-m", channels == 1 ? "m" : "j", wav, out};
  });
}

bool write_ogg(const std::string& oggenc, const std::string& path, std::vector<float> samples, int channels) {
  return encode(path, std::move(samples), channels, [&](const std::string& wav, const std::string& out) {
    return std::vector<std::string>{oggenc, "-Q", "-q", "5", "-o", out, wav};
  });
}

}  // namespace synth
