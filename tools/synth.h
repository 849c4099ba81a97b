// Building blocks of the sound and music tools: band-limited oscillators,
// noise, envelopes, filters, a small reverb, level handling, and writing the
// result as WAV or handing it to the Debian encoders (lame, oggenc).
// Everything runs at 44,100 Hz, the rate the game's sound device opens with.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace synth {

constexpr int RATE = 44100;
constexpr double PI = 3.14159265358979323846;

// ---- Random numbers ----

// A small deterministic generator, so every build makes the same files.
struct Rng {
  uint64_t state;
  explicit Rng(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint32_t next_u32();
  double uniform();         // [0, 1)
  double bipolar();         // [-1, 1)
  int below(int n);         // 0 .. n-1
};

// ---- Oscillators (phase in cycles, 0..1; dt = frequency / RATE) ----

double osc_sine(double phase);
double osc_saw(double phase, double dt);
double osc_pulse(double phase, double dt, double duty);
double osc_triangle(double phase);
// Advances a phase by dt and wraps it into [0, 1).
double advance(double phase, double dt);

double midi_to_hz(double note);

// ---- Envelopes ----

// Attack, decay to the sustain level, hold until `length`, then release; in seconds.
double adsr(double t, double length, double attack, double decay, double sustain, double release);
// Exponential decay that reaches 1/1000 (-60 dB) after `time` seconds.
double decay60(double t, double time);

// ---- Filters ----

// Topology-preserving state-variable filter; cutoff may change every sample.
struct Svf {
  double ic1 = 0, ic2 = 0;
  double low = 0, band = 0, high = 0;
  void process(double x, double cutoffHz, double resonance);  // resonance 0..~0.95
};

struct OnePole {
  double z = 0;
  double lowpass(double x, double cutoffHz);
  double highpass(double x, double cutoffHz);  // x minus its low-passed self
};

// ---- Stereo buffers, effects and levels ----

struct Stereo {
  std::vector<float> left, right;
  explicit Stereo(size_t frames = 0) : left(frames, 0.0f), right(frames, 0.0f) {}
  size_t frames() const { return left.size(); }
  // Adds a mono sample with equal-power panning (-1 left .. +1 right).
  void add(size_t frame, double value, double pan);
};

// Freeverb-style room: parallel combs then serial all-passes, per channel.
void reverb(const Stereo& in, Stereo& out, double roomSize, double damping, double wet);
// A feedback echo, `delaySeconds` apart, each repeat `feedback` as loud.
void echo(Stereo& buffer, double delaySeconds, double feedback, double mix);

// Scales so the largest sample magnitude is `peak` (full scale 1.0).
void normalise(std::vector<float>& samples, double peak);
void normalise(Stereo& buffer, double peak);
// Short fades at both ends, so a sound starts and stops without a click.
void fade_edges(std::vector<float>& samples, double inSeconds, double outSeconds);

// ---- Files ----

// 16-bit PCM WAV; `samples` interleaved when channels is 2.
bool write_wav(const std::string& path, const std::vector<float>& samples, int channels);
std::vector<float> interleave(const Stereo& buffer);
// Runs a program with arguments (no shell); true when it exits with 0.
bool run_program(const std::vector<std::string>& argv);
// Writes `samples` as MP3 through lame at 44,100 Hz, constant bit rate. Like
// every writer here, it writes under a scratch name and renames the finished
// file, so parallel or overlapping builds never see or share a partial file.
bool write_mp3(const std::string& lame, const std::string& path, std::vector<float> samples, int channels, int kbps);
// Writes `samples` as Ogg Vorbis through oggenc.
bool write_ogg(const std::string& oggenc, const std::string& path, std::vector<float> samples, int channels);

}  // namespace synth
