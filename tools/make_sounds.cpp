// Synthesises the game's sixteen sound effects into Sounds/, each fitting the
// moment the game plays it. The platform tells the formats apart by content,
// so the ".sfx" files mix WAV, Ogg Vorbis and MP3; the three ".mp3" files are
// MP3. All are mono, 44,100 Hz, under 3 s and peak-normalised below full scale.
//
// Usage: make_sounds OUTPUT_DIR LAME OGGENC
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/synth.h"

using namespace synth;

namespace {

using Samples = std::vector<float>;

Samples silence(double seconds) { return Samples(static_cast<size_t>(seconds * RATE), 0.0f); }
double time_of(size_t i) { return double(i) / RATE; }
// Exponential glide from `from` to `to` over `seconds`, then held.
double glide(double t, double from, double to, double seconds) {
  double u = std::clamp(t / seconds, 0.0, 1.0);
  return from * std::pow(to / from, u);
}

// ---- Weapons ----

// Launch: a low thump, a bright blast that darkens fast, and the shell's whoosh.
Samples shoot() {
  Samples out = silence(0.75);
  Rng rng(11);
  Svf blast, whoosh;
  double phase = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    double t = time_of(i);
    double f = glide(t, 190, 42, 0.14);
    phase = advance(phase, f / RATE);
    double thump = std::tanh(1.6 * osc_sine(phase)) * decay60(t, 0.30);
    double n = rng.bipolar();
    blast.process(n, glide(t, 7000, 350, 0.25), 0.2);
    whoosh.process(n, glide(t, 700, 2600, 0.6), 0.75);
    double attack = std::min(1.0, t / 0.002);
    out[i] = static_cast<float>(attack * (0.9 * thump + 0.8 * blast.low * decay60(t, 0.32) +
                                          0.35 * whoosh.band * adsr(t, 0.25, 0.05, 0.2, 0.6, 0.4)));
  }
  fade_edges(out, 0.0, 0.03);
  normalise(out, 0.89);
  return out;
}

// Crater: a crack, a roaring body, a sub-bass boom and a long rumbling tail.
Samples explosion() {
  Samples out = silence(2.8);
  Rng rng(23);
  Svf body, crack;
  OnePole rumbleLow, wobble;
  double brown = 0, phase = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    double t = time_of(i);
    double n = rng.bipolar();
    crack.process(n, 5000, 0.1);
    body.process(n, glide(t, 3500, 140, 0.9), 0.3);
    brown = 0.995 * brown + 0.06 * n;
    double rumble = rumbleLow.lowpass(brown, 140);
    // Slow random swell, so the tail rolls instead of just fading.
    double swell = 0.6 + 0.8 * std::abs(wobble.lowpass(rng.bipolar() * 6.0, 3.0));
    phase = advance(phase, glide(t, 95, 28, 0.8) / RATE);
    double boom = std::tanh(2.0 * osc_sine(phase)) * decay60(t, 1.1);
    double attack = std::min(1.0, t / 0.003);
    double v = 0.45 * crack.high * decay60(t, 0.09) + 0.9 * body.low * decay60(t, 1.3) + 0.85 * boom +
               2.2 * rumble * swell * decay60(t, 2.7);
    out[i] = static_cast<float>(attack * std::tanh(1.3 * v));
  }
  fade_edges(out, 0.0, 0.25);
  normalise(out, 0.89);
  return out;
}

// MIRV split: a pop and three falling chirps that fan out.
Samples mirv() {
  Samples out = silence(0.8);
  Rng rng(37);
  Svf pop;
  const double starts[] = {0.0, 0.045, 0.09};
  const double tops[] = {1900, 1560, 1250};
  double phases[3] = {0, 0, 0};
  for (size_t i = 0; i < out.size(); ++i) {
    double t = time_of(i);
    pop.process(rng.bipolar(), 3000, 0.4);
    double v = 0.9 * pop.band * decay60(t, 0.06);
    for (int k = 0; k < 3; ++k) {
      double u = t - starts[k];
      if (u < 0) continue;
      double f = glide(u, tops[k], tops[k] * 0.22, 0.5);
      phases[k] = advance(phases[k], f / RATE);
      v += 0.4 * osc_pulse(phases[k], f / RATE, 0.3) * std::min(1.0, u / 0.004) * decay60(u, 0.6);
    }
    out[i] = static_cast<float>(v);
  }
  fade_edges(out, 0.0, 0.05);
  normalise(out, 0.89);
  return out;
}

// Near miss: a short whistle that drops in pitch as the shell passes. The
// game plays it on every step of a near miss, so copies overlap: it stays soft.
Samples whizz() {
  Samples out = silence(0.32);
  Rng rng(41);
  Svf air;
  double phase = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    double t = time_of(i);
    double f = glide(t, 2300, 1150, 0.32);
    phase = advance(phase, f / RATE);
    air.process(rng.bipolar(), f * 1.5, 0.85);
    double env = std::sin(PI * std::clamp(t / 0.32, 0.0, 1.0));
    env *= env;
    out[i] = static_cast<float>(env * (0.7 * osc_sine(phase) + 0.2 * air.band));
  }
  normalise(out, 0.5);
  return out;
}

// Shield raised: a detuned, filtered chord that sweeps up, with a shimmer.
Samples shield() {
  Samples out = silence(1.3);
  Svf filter;
  const double detune[] = {1.0, 1.007, 0.994, 2.003};
  double phases[4] = {0, 0.25, 0.5, 0.75}, shimmer = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    double t = time_of(i);
    double base = glide(t, 110, 330, 0.7);
    double v = 0;
    for (int k = 0; k < 4; ++k) {
      double f = base * detune[k];
      phases[k] = advance(phases[k], f / RATE);
      v += osc_saw(phases[k], f / RATE) * (k == 3 ? 0.4 : 0.5);
    }
    filter.process(v, glide(t, 250, 4200, 0.8), 0.7);
    shimmer = advance(shimmer, (base * 4) / RATE);
    double tremolo = 0.75 + 0.25 * std::sin(2 * PI * 11 * t);
    double env = adsr(t, 0.85, 0.12, 0.2, 0.8, 0.45);
    out[i] = static_cast<float>(env * tremolo * (0.8 * filter.low + 0.25 * osc_sine(shimmer) * std::min(1.0, t / 0.5)));
  }
  normalise(out, 0.85);
  return out;
}

// Dirt melter: a frying hiss with crackles and low bubbling.
Samples melter() {
  Samples out = silence(1.6);
  Rng rng(53);
  Svf hiss, bubble;
  double bubblePhase = 0, bubbleFreq = 300, bubbleStart = -1;
  for (size_t i = 0; i < out.size(); ++i) {
    double t = time_of(i);
    double n = rng.bipolar();
    hiss.process(n, 4200 + 1200 * std::sin(2 * PI * 3.1 * t), 0.6);
    double crackle = rng.uniform() < 0.0016 ? rng.bipolar() * 3.0 : 0.0;
    if (rng.uniform() < 0.00025) {
      bubbleStart = t;
      bubbleFreq = 180 + rng.uniform() * 300;
    }
    double bu = t - bubbleStart;
    double bubbleV = 0;
    if (bubbleStart >= 0 && bu < 0.08) {
      bubblePhase = advance(bubblePhase, bubbleFreq * (1 + 3 * bu) / RATE);
      bubbleV = osc_sine(bubblePhase) * decay60(bu, 0.08);
    }
    bubble.process(crackle, 2500, 0.6);
    double env = adsr(t, 1.15, 0.06, 0.2, 0.8, 0.45);
    // Frying: the hiss swells and falls in quick irregular bursts.
    double sizzle = 0.55 + 0.45 * std::abs(std::sin(2 * PI * 7.3 * t + 2 * std::sin(2 * PI * 1.7 * t)));
    out[i] = static_cast<float>(env * (0.5 * hiss.band * sizzle + 0.6 * bubble.band + 0.5 * bubbleV));
  }
  normalise(out, 0.75);
  return out;
}

// ---- Shop and menus ----

// A tone of a few sine partials (ratio, level) with a plucked envelope.
void add_bell(Samples& out, double start, double freq, double ringSeconds, double level,
              const std::vector<std::pair<double, double>>& partials) {
  size_t first = static_cast<size_t>(start * RATE);
  for (size_t i = first; i < out.size(); ++i) {
    double u = time_of(i - first);
    double v = 0;
    for (auto [ratio, amount] : partials) v += amount * std::sin(2 * PI * freq * ratio * u) * decay60(u, ringSeconds / ratio);
    out[i] += static_cast<float>(level * std::min(1.0, u / 0.002) * v);
  }
}

// A square-wave beep of fixed pitch with a short decay, as in old menus.
void add_beep(Samples& out, double start, double length, double freq, double duty, double level) {
  size_t first = static_cast<size_t>(start * RATE);
  double phase = 0;
  Svf soften;  // rounds off the top harmonics, which only sting
  for (size_t i = first; i < out.size(); ++i) {
    double u = time_of(i - first);
    if (u > length + 0.02) break;
    phase = advance(phase, freq / RATE);
    double env = std::min(1.0, u / 0.002) * (u < length ? 1.0 - 0.5 * u / length : 0.5 * (1 - (u - length) / 0.02));
    soften.process(osc_pulse(phase, freq / RATE, duty), 6000, 0.1);
    out[i] += static_cast<float>(level * env * soften.low);
  }
}

// A purchase: the two-note coin.
Samples buy() {
  Samples out = silence(0.6);
  add_beep(out, 0.0, 0.07, 987.77, 0.25, 0.5);
  add_bell(out, 0.07, 1318.51, 0.45, 0.6, {{1, 1.0}, {2, 0.3}, {3, 0.12}});
  add_beep(out, 0.07, 0.06, 1318.51, 0.25, 0.3);
  fade_edges(out, 0.0, 0.05);
  normalise(out, 0.85);
  return out;
}

// "Bought": a cash register, the drawer's clack and the bell.
Samples bought() {
  Samples out = silence(1.0);
  Rng rng(67);
  Svf clack;
  for (size_t i = 0; i < out.size(); ++i) {
    double t = time_of(i);
    double n = rng.bipolar();
    clack.process(n, 1800, 0.8);
    double first = decay60(t, 0.03);
    double second = t > 0.09 ? decay60(t - 0.09, 0.05) : 0;
    out[i] = static_cast<float>(0.7 * clack.band * (first + 1.2 * second));
  }
  add_bell(out, 0.12, 2093.0, 0.8, 0.55, {{1, 1.0}, {2.4, 0.45}, {3.9, 0.25}, {5.4, 0.1}});
  add_bell(out, 0.12, 2637.0, 0.6, 0.3, {{1, 1.0}, {2.4, 0.3}});
  fade_edges(out, 0.0, 0.05);
  normalise(out, 0.85);
  return out;
}

// Leaving the shop: a falling chime, C major down to the tonic.
Samples exit_buy() {
  Samples out = silence(1.1);
  const double notes[] = {1046.5, 783.99, 659.26, 523.25};
  for (int k = 0; k < 4; ++k)
    add_bell(out, 0.09 * k, notes[k], 0.55 + 0.1 * k, 0.5, {{1, 1.0}, {2, 0.25}, {3, 0.1}});
  fade_edges(out, 0.0, 0.08);
  normalise(out, 0.85);
  return out;
}

// Menu move: one short blip.
Samples menu_move() {
  Samples out = silence(0.08);
  add_beep(out, 0.0, 0.045, 659.26, 0.5, 0.6);
  // Menu sounds come often and sit over quiet title music: kept modest.
  normalise(out, 0.55);
  return out;
}

// Menu select: a quick rising pair.
Samples menu_select() {
  Samples out = silence(0.18);
  add_beep(out, 0.0, 0.06, 880.0, 0.25, 0.6);
  add_beep(out, 0.07, 0.09, 1318.51, 0.25, 0.6);
  normalise(out, 0.6);
  return out;
}

// Weapon switch: two mechanical clicks and a small servo whirr.
Samples switch_click() {
  Samples out = silence(0.3);
  Rng rng(71);
  Svf click, whirr;
  double phase = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    double t = time_of(i);
    double n = rng.bipolar();
    click.process(n, 3200, 0.9);
    double c = decay60(t, 0.012) + (t > 0.09 ? 0.8 * decay60(t - 0.09, 0.015) : 0.0);
    phase = advance(phase, glide(t, 320, 520, 0.09) / RATE);
    whirr.process(osc_saw(phase, 420.0 / RATE), 1500, 0.3);
    double w = (t > 0.01 && t < 0.09) ? std::sin(PI * (t - 0.01) / 0.08) : 0.0;
    out[i] = static_cast<float>(0.9 * click.band * c + 0.18 * whirr.low * w);
  }
  fade_edges(out, 0.0, 0.02);
  normalise(out, 0.8);
  return out;
}

// ---- Console-only and endings ----

// A tank engine revving up and settling.
Samples engine() {
  Samples out = silence(1.7);
  Rng rng(83);
  Svf filter;
  OnePole rough;
  double phase = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    double t = time_of(i);
    double rev = t < 0.6 ? glide(t, 38, 92, 0.6) : glide(t - 0.6, 92, 55, 0.8);
    double f = rev * (1 + 0.05 * rough.lowpass(rng.bipolar() * 8, 30));
    phase = advance(phase, f / RATE);
    double firing = osc_pulse(phase, f / RATE, 0.2) + 0.4 * rng.bipolar() * (phase < 0.2 ? 1 : 0.2);
    filter.process(firing, f * 9, 0.5);
    out[i] = static_cast<float>(std::tanh(1.5 * filter.low) * adsr(t, 1.35, 0.08, 0.2, 0.85, 0.3));
  }
  normalise(out, 0.85);
  return out;
}

// The hidden one: a bright little fanfare with sparkles.
Samples secret() {
  Samples out = silence(1.3);
  const double notes[] = {1046.5, 1318.51, 1567.98, 2093.0};
  for (int k = 0; k < 4; ++k) {
    add_beep(out, 0.075 * k, k == 3 ? 0.3 : 0.065, notes[k], 0.25, 0.35);
    add_bell(out, 0.075 * k, notes[k], k == 3 ? 0.9 : 0.35, 0.4, {{1, 1.0}, {2, 0.3}});
  }
  Rng rng(97);
  for (int k = 0; k < 10; ++k) add_bell(out, 0.3 + rng.uniform() * 0.6, 3000 + rng.uniform() * 2500, 0.15, 0.12, {{1, 1.0}});
  fade_edges(out, 0.0, 0.1);
  normalise(out, 0.85);
  return out;
}

// Humiliation: the sad brass "wah wah wah waaah", falling by semitones.
Samples humiliation() {
  Samples out = silence(2.6);
  const double notes[] = {62, 61, 60, 59};  // D4, C#4, C4, B3
  const double starts[] = {0.0, 0.42, 0.84, 1.26};
  const double lengths[] = {0.34, 0.34, 0.34, 1.0};
  for (int k = 0; k < 4; ++k) {
    size_t first = static_cast<size_t>(starts[k] * RATE);
    Svf mute;
    double phase = 0, phase2 = 0.3;
    for (size_t i = first; i < out.size(); ++i) {
      double u = time_of(i - first);
      if (u > lengths[k] + 0.25) break;
      double vibrato = k == 3 ? 0.012 * std::sin(2 * PI * 5.5 * u) * std::min(1.0, u / 0.3) : 0.0;
      double bend = k == 3 ? -0.03 * std::clamp((u - 0.6) / 0.4, 0.0, 1.0) : 0.0;
      double f = midi_to_hz(notes[k]) * (1 + vibrato + bend);
      phase = advance(phase, f / RATE);
      phase2 = advance(phase2, f * 1.004 / RATE);
      double saw = 0.6 * osc_saw(phase, f / RATE) + 0.4 * osc_saw(phase2, f * 1.004 / RATE);
      // The "wah": the mute opens and closes over each note.
      double open = std::sin(PI * std::clamp(u / lengths[k], 0.0, 1.0));
      if (k == 3) open = std::min(1.0, u / 0.2) * (1 - 0.5 * std::clamp(u / lengths[k], 0.0, 1.0));
      mute.process(saw, 300 + 2200 * open, 0.55);
      out[i] += static_cast<float>(mute.low * adsr(u, lengths[k], 0.03, 0.1, 0.85, 0.2));
    }
  }
  fade_edges(out, 0.0, 0.1);
  normalise(out, 0.85);
  return out;
}

// Leaving the game: everything powers down, ending in a soft thud.
Samples game_exit() {
  Samples out = silence(1.6);
  Svf filter;
  double phases[2] = {0, 0.5}, thud = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    double t = time_of(i);
    double f = glide(t, 660, 55, 1.25);
    double v = 0;
    for (int k = 0; k < 2; ++k) {
      double fk = f * (k ? 1.5 : 1.0);
      phases[k] = advance(phases[k], fk / RATE);
      v += osc_saw(phases[k], fk / RATE) * (k ? 0.35 : 0.6);
    }
    filter.process(v, glide(t, 5000, 180, 1.3), 0.6);
    double env = adsr(t, 1.2, 0.01, 0.3, 0.75, 0.25);
    double u = t - 1.25;
    double thudV = 0;
    if (u >= 0) {
      thud = advance(thud, glide(u, 120, 40, 0.2) / RATE);
      thudV = osc_sine(thud) * decay60(u, 0.3) * std::min(1.0, u / 0.003);
    }
    out[i] = static_cast<float>(env * filter.low + 0.8 * thudV);
  }
  fade_edges(out, 0.0, 0.05);
  normalise(out, 0.85);
  return out;
}

enum class Format { Wav, Ogg, Mp3 };

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_sounds OUTPUT_DIR LAME OGGENC\n");
    return 2;
  }
  std::string dir = argv[1], lame = argv[2], oggenc = argv[3];
  bool ok = true;
  auto save = [&](const char* file, Format format, const Samples& s) {
    std::string path = dir + "/" + file;
    bool written = format == Format::Wav ? write_wav(path, s, 1)
                   : format == Format::Ogg ? write_ogg(oggenc, path, s, 1)
                                           : write_mp3(lame, path, s, 1, 128);
    ok = written && ok;
  };
  save("Bo.sfx", Format::Wav, bought());
  save("Buy.sfx", Format::Ogg, buy());
  save("Dsc.sfx", Format::Ogg, shield());
  save("Exitbuy.sfx", Format::Wav, exit_buy());
  save("Expl.mp3", Format::Mp3, explosion());
  save("EDR.sfx", Format::Mp3, engine());
  save("Menu.sfx", Format::Wav, menu_move());
  save("Mirv.mp3", Format::Mp3, mirv());
  save("SECRET.sfx", Format::Ogg, secret());
  save("Select.sfx", Format::Wav, menu_select());
  save("Shoot.mp3", Format::Mp3, shoot());
  save("SP.sfx", Format::Ogg, melter());
  save("SWICHM.sfx", Format::Wav, switch_click());
  save("Humiliation.sfx", Format::Ogg, humiliation());
  save("Gamexit.sfx", Format::Wav, game_exit());
  save("whizz.sfx", Format::Wav, whizz());
  return ok ? 0 : 1;
}
