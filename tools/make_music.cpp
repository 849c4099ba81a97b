// Composes and renders one of the game's nine music tracks and encodes it as
// MP3 through lame: the title music "Intro", the shop music "Buy" (both loop
// without a seam) and the battle tracks "Track-1" to "Track-7".
//
// Each song is a form of sections over hand-chosen chord progressions, in its
// own key, mode and tempo. A section's melody is built from two-bar phrases in
// the pattern a b a c: the "a" phrases share rhythm and contour and follow the
// chords, and "c" is a cadence onto a chord tone of the last chord. Sections
// with the same letter share their melody, so themes come back. The voices are
// a pulse-wave lead (with a harmony a third below in the loud parts), a pulse
// arpeggio, a triangle bass, a detuned-saw pad and synthesised drums.
//
// Usage: make_music NAME OUTPUT.mp3 LAME
//        make_music NAME --score      (prints the lead line, bar by bar)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tools/synth.h"

using namespace synth;

namespace {

// ---- Songs ----

enum class Mode { Major, Minor, Dorian };

struct Section {
  char label;                // sections with the same letter share a melody
  int bars;
  std::vector<int> chords;   // scale degree of each bar's chord (0 = tonic); repeats to fill
  char drums;                // r rock, f four-on-the-floor, b breakbeat, h half-time, l light, k kick only, n none
  char bass;                 // e eighths, d drive, w walking, s sparse, n none
  std::string parts;         // M melody, H harmony, G bells an octave up, A arpeggio, P pad,
                             // C crash at start, F fill at end, E ending
  bool has(char c) const { return parts.find(c) != std::string::npos; }
};

struct Song {
  double bpm;
  int key;                   // MIDI note of the tonic in the pad's octave
  Mode mode;
  double leadDuty;           // pulse width of the lead
  uint64_t seed;
  bool loop;
  std::vector<Section> form;
};

std::vector<int> degrees(const std::string& text) {
  std::istringstream in(text);
  std::vector<int> out;
  int d;
  while (in >> d) out.push_back(d);
  return out;
}

Section section(char label, int bars, const char* chords, char drums, char bass, const char* parts) {
  return {label, bars, degrees(chords), drums, bass, parts};
}

bool song_named(const std::string& name, Song& song) {
  // Degrees: 0 I, 1 ii, 2 iii, 3 IV, 4 V, 5 vi, 6 vii (of the song's mode).
  if (name == "Intro") {
    // Title music, E minor, moderate and a little heroic; loops back to its quiet start.
    song = {100, 52, Mode::Minor, 0.25, 101, true,
            {section('I', 4, "0 5 2 6", 'k', 's', "AP"), section('A', 8, "0 5 2 6", 'r', 'e', "MAPC"),
             section('B', 8, "3 0 5 4", 'r', 'e', "MHAPF"), section('A', 8, "0 5 2 6 0 5 3 4", 'r', 'e', "MHGAPC")}};
  } else if (name == "Buy") {
    // Shop music, F major, bouncy and relaxed; ends on the dominant to lead into its start.
    song = {112, 53, Mode::Major, 0.5, 202, true,
            {section('A', 8, "0 5 1 4", 'l', 'w', "MAC"), section('B', 8, "3 4 2 5 3 4 1 4", 'l', 'w', "MGAP"),
             section('A', 8, "0 5 1 4", 'l', 'w', "MHAF")}};
  } else if (name == "Track-1") {
    song = {140, 57, Mode::Minor, 0.25, 301, false,
            {section('I', 4, "0 6 5 6", 'k', 'd', "AC"), section('A', 8, "0 6 5 6", 'r', 'd', "MAC"),
             section('A', 8, "0 6 5 4", 'r', 'd', "MHAF"), section('B', 8, "3 4 0 0 3 4 5 4", 'r', 'e', "MPC"),
             section('C', 8, "5 6 0 0 5 6 4 4", 'f', 'd', "MHACF"), section('D', 8, "5 6 5 4", 'h', 's', "MP"),
             section('A', 8, "0 6 5 6", 'r', 'd', "MHAC"), section('C', 8, "5 6 0 0 5 6 4 4", 'f', 'd', "MHACF"),
             section('O', 4, "5 4 0 0", 'r', 'd', "MPCE")}};
  } else if (name == "Track-2") {
    song = {126, 55, Mode::Major, 0.125, 402, false,
            {section('I', 4, "0 4 5 3", 'k', 'e', "AC"), section('A', 8, "0 4 5 3", 'f', 'e', "MAC"),
             section('B', 8, "1 3 0 4", 'f', 'w', "MPF"), section('C', 8, "3 4 2 5 3 4 0 0", 'f', 'd', "MHACF"),
             section('A', 8, "0 4 5 3", 'f', 'e', "MHAC"), section('C', 8, "3 4 2 5 3 4 0 0", 'f', 'd', "MHGACF"),
             section('O', 4, "3 4 0 0", 'f', 'e', "MPCE")}};
  } else if (name == "Track-3") {
    song = {164, 50, Mode::Minor, 0.25, 503, false,
            {section('I', 4, "0 0 5 6", 'b', 'e', "AC"), section('A', 8, "0 0 5 6", 'b', 'd', "MAC"),
             section('B', 8, "3 3 0 4", 'b', 'e', "MPF"), section('A', 8, "0 0 5 6", 'b', 'd', "MHAC"),
             section('C', 8, "5 2 6 0", 'r', 'd', "MHACF"), section('D', 8, "5 6 5 4", 'h', 's', "MP"),
             section('C', 8, "5 2 6 0", 'r', 'd', "MHACF"), section('A', 8, "0 0 5 6 0 0 4 4", 'b', 'd', "MHAC"),
             section('O', 4, "5 4 0 0", 'b', 'd', "MPCE")}};
  } else if (name == "Track-4") {
    song = {116, 59, Mode::Minor, 0.5, 604, false,
            {section('I', 4, "0 5 3 4", 'h', 's', "PC"), section('A', 8, "0 5 3 4", 'h', 'e', "MPC"),
             section('B', 8, "5 6 0 0", 'h', 'd', "MAPF"), section('A', 8, "0 5 3 4", 'r', 'e', "MHAPC"),
             section('C', 8, "3 5 6 4", 'r', 'd', "MHACF"), section('O', 4, "5 4 0 0", 'h', 's', "MPCE")}};
  } else if (name == "Track-5") {
    song = {150, 52, Mode::Dorian, 0.25, 705, false,
            {section('I', 4, "0 3 0 3", 'k', 'd', "AC"), section('A', 8, "0 3 0 3", 'r', 'd', "MAC"),
             section('B', 8, "6 3 0 0 6 3 4 4", 'r', 'e', "MPF"), section('A', 8, "0 3 0 3", 'r', 'd', "MHAC"),
             section('C', 8, "2 6 3 0", 'f', 'd', "MHACF"), section('D', 8, "5 6 0 0", 'h', 's', "MP"),
             section('A', 8, "0 3 0 3", 'r', 'd', "MHACF"), section('O', 4, "6 3 0 0", 'r', 'd', "MPCE")}};
  } else if (name == "Track-6") {
    song = {132, 54, Mode::Minor, 0.125, 806, false,
            {section('I', 4, "0 3 6 2", 'k', 'e', "AC"), section('A', 8, "0 3 6 2", 'f', 'e', "MAC"),
             section('B', 8, "5 3 4 4", 'f', 'd', "MPF"), section('C', 8, "0 5 2 6", 'f', 'd', "MHACF"),
             section('A', 8, "0 3 6 2", 'f', 'e', "MHAC"), section('C', 8, "0 5 2 6 0 5 4 4", 'f', 'd', "MHACF"),
             section('O', 4, "5 4 0 0", 'f', 'e', "MPCE")}};
  } else if (name == "Track-7") {
    song = {176, 58, Mode::Major, 0.5, 907, false,
            {section('I', 4, "0 3 4 3", 'r', 'd', "C"), section('A', 8, "0 3 4 3", 'r', 'd', "MAC"),
             section('B', 8, "5 3 0 4", 'r', 'd', "MPF"), section('A', 8, "0 3 4 3", 'r', 'd', "MHAC"),
             section('B', 8, "5 3 0 4", 'r', 'd', "MHPF"), section('C', 8, "1 4 2 5", 'h', 'e', "MP"),
             section('A', 8, "0 3 4 3", 'r', 'd', "MHACF"), section('B', 8, "5 3 0 4", 'r', 'd', "MHACF"),
             section('O', 4, "3 4 0 0", 'r', 'd', "MPCE")}};
  } else {
    return false;
  }
  return true;
}

// ---- Harmony ----

// Semitones of a scale position (0 = tonic, 7 = octave); in minor the seventh
// is raised over the dominant chord, which gives the harmonic-minor V.
int semitones(const Song& song, int position, int chordDegree) {
  static const int MAJOR[] = {0, 2, 4, 5, 7, 9, 11};
  static const int MINOR[] = {0, 2, 3, 5, 7, 8, 10};
  static const int DORIAN[] = {0, 2, 3, 5, 7, 9, 10};
  const int* scale = song.mode == Mode::Major ? MAJOR : song.mode == Mode::Minor ? MINOR : DORIAN;
  int octave = position >= 0 ? position / 7 : -((-position + 6) / 7);
  int degree = position - octave * 7;
  int s = scale[degree] + 12 * octave;
  if (song.mode == Mode::Minor && degree == 6 && chordDegree == 4) s += 1;
  return s;
}

bool is_chord_tone(int position, int chordDegree) {
  int d = ((position - chordDegree) % 7 + 7) % 7;
  return d == 0 || d == 2 || d == 4;
}

// ---- Notes ----

enum class Voice { Lead, Harmony, Bell, Arp, Bass, Pad, Kick, Snare, Hat, OpenHat, Crash, Tom };

struct Note {
  Voice voice;
  double beat;    // start, in beats from the song's start
  double length;  // in beats
  int midi;
  double velocity;
};

struct Rhythm {
  std::vector<std::pair<int, int>> onsets;  // (step, length) in sixteenths within two bars
};

// 'x' starts a note, '-' holds it, '.' is a rest; 32 sixteenths = two bars.
Rhythm rhythm(const char* pattern) {
  Rhythm r;
  for (int i = 0; pattern[i]; ++i) {
    if (pattern[i] == 'x') r.onsets.push_back({i, 1});
    else if (pattern[i] == '-' && !r.onsets.empty()) r.onsets.back().second++;
  }
  return r;
}

const char* PHRASES[] = {
    "x-x-x---x-x-x---x-x-x---x-------", "x--x--x-x---x-x-x--x--x-x-------", "x---x-x-x---x---x---x-x-x-x-x---",
    "x-x-x-x-x---x-x-x-x-x-x-x-------", "x--x--x---x-x---x--x--x---x-x---", "x-x-x-x-x-x-x-x-x-x-x-x-x---x---",
    "x-------x---x---x-------x-------", "x---x---x-x-x---x---x---x-------",
};
const char* SLOW_PHRASES[] = {"x-------x---x---x-------x-------", "x---x---x-x-x---x---x---x-------",
                              "x-x-x---x-x-x---x---------x-x-x-", "x--x--x-x-------x--x--x-x-------"};
const char* CADENCES[] = {"x-x-x---x-x-x---x---------------", "x--x--x-x-------x---------------",
                          "x-x-x-x-x---x---x---------------", "x---x---x-x-x-x-x---------------"};

// One two-bar phrase over the chords of `bar0` and `bar0 + 1`; `position` is
// the running scale position of the melody.
void phrase(const Song& song, const Section& sec, int bar0, double beat0, const Rhythm& r, uint64_t seed,
            bool cadence, bool rising, int& position, std::vector<Note>& out) {
  Rng rng(seed);
  const int LOW = 0, HIGH = 11;
  int count = static_cast<int>(r.onsets.size());
  for (int k = 0; k < count; ++k) {
    auto [step, length] = r.onsets[k];
    int bar = bar0 + step / 16;
    int chord = sec.chords[bar % sec.chords.size()];
    bool strong = step % 8 == 0;
    // An arch (up, then down) for "a"; the answering phrases dip (down, then up).
    int dir = (k < count / 2) == rising ? 1 : -1;
    if (cadence && k == count - 1) {
      // Land on the chord's root, or its third when that lies nearer.
      int best = position, bestDistance = 99;
      for (int p = LOW; p <= HIGH; ++p) {
        int d = ((p - chord) % 7 + 7) % 7;
        if (d != 0 && d != 2) continue;
        int distance = std::abs(p - position) + (d == 2 ? 1 : 0);
        if (distance < bestDistance) bestDistance = distance, best = p;
      }
      position = best;
    } else if (strong) {
      int target = position + dir * rng.below(3);
      int best = position, bestDistance = 99;
      for (int p = LOW; p <= HIGH; ++p) {
        if (!is_chord_tone(p, chord)) continue;
        // Standing still on a strong beat makes a dull tune: prefer moving on.
        int distance = std::abs(p - target) + (p == position ? 2 : 0);
        if (distance < bestDistance) bestDistance = distance, best = p;
      }
      position = best;
    } else {
      double u = rng.uniform();
      int move = u < 0.15 ? 0 : u < 0.8 ? 1 : 2;
      position += dir * move;
    }
    if (position > HIGH) position = HIGH - (position - HIGH);
    if (position < LOW) position = LOW + (LOW - position);
    int midi = song.key + 12 + semitones(song, position, chord);
    double vel = strong ? 1.0 : 0.85;
    out.push_back({Voice::Lead, beat0 + step / 4.0, length / 4.0 * 0.92, midi, vel});
    if (sec.has('G') && length >= 2) {
      // Bells double the longer notes an octave up.
      out.push_back({Voice::Bell, beat0 + step / 4.0, length / 4.0, midi + 12, vel});
    }
    if (sec.has('H')) {
      int below = song.key + 12 + semitones(song, position - 2, chord);
      out.push_back({Voice::Harmony, beat0 + step / 4.0, length / 4.0 * 0.92, below, vel});
    }
  }
}

std::vector<Note> melody(const Song& song, const Section& sec, double beat0, uint64_t seed) {
  std::vector<Note> notes;
  Rng pick(seed);
  bool slow = song.bpm >= 150;
  auto choose = [&](bool isCadence) {
    if (isCadence) return rhythm(CADENCES[pick.below(4)]);
    return slow ? rhythm(SLOW_PHRASES[pick.below(4)]) : rhythm(PHRASES[pick.below(8)]);
  };
  Rhythm a = choose(false), b = choose(false), c = choose(true);
  uint64_t seedA = pick.next_u32(), seedB = pick.next_u32(), seedC = pick.next_u32();
  const int start = 2 + static_cast<int>(seedA % 3);
  int position = start;
  int phrases = sec.bars / 2;
  for (int k = 0; k < phrases; ++k) {
    bool last = k == phrases - 1;
    // Every "a" starts from the same note; "b" and "c" carry on from where the tune is.
    if (k % 2 == 0) position = start;
    if (last && sec.bars >= 4) phrase(song, sec, 2 * k, beat0 + 8.0 * k, c, seedC, true, false, position, notes);
    else if (k % 2 == 0) phrase(song, sec, 2 * k, beat0 + 8.0 * k, a, seedA, false, true, position, notes);
    else phrase(song, sec, 2 * k, beat0 + 8.0 * k, b, seedB, false, false, position, notes);
  }
  return notes;
}

// ---- Accompaniment ----

void chords_and_rhythm(const Song& song, const Section& sec, double beat0, std::vector<Note>& out) {
  for (int bar = 0; bar < sec.bars; ++bar) {
    int chord = sec.chords[bar % sec.chords.size()];
    double b = beat0 + 4.0 * bar;
    bool lastBar = bar == sec.bars - 1;
    bool ending = sec.has('E') && lastBar;
    int root = song.key - 12 + semitones(song, chord, chord);
    int fifth = song.key - 12 + semitones(song, chord + 4, chord);
    // Bass.
    switch (ending ? 'x' : sec.bass) {
      case 'e':
        for (int i = 0; i < 8; ++i) out.push_back({Voice::Bass, b + 0.5 * i, 0.45, root + (i % 4 == 3 ? 12 : 0), i % 2 ? 0.8 : 1.0});
        break;
      case 'd':
        for (int i = 0; i < 8; ++i) out.push_back({Voice::Bass, b + 0.5 * i, 0.4, i == 6 ? fifth : root, i % 2 ? 0.75 : 1.0});
        break;
      case 'w': {
        int walk[] = {root, fifth, root + 12, fifth};
        for (int i = 0; i < 4; ++i) out.push_back({Voice::Bass, b + i, 0.8, walk[i], i == 0 ? 1.0 : 0.85});
        break;
      }
      case 's':
        out.push_back({Voice::Bass, b, 2.8, root, 1.0});
        out.push_back({Voice::Bass, b + 3, 0.9, fifth, 0.8});
        break;
      case 'x':
        out.push_back({Voice::Bass, b, 3.5, root, 1.0});
        break;
      default:
        break;
    }
    // Pad: the triad, held through the bar.
    if (sec.has('P') || ending) {
      for (int t = 0; t < 3; ++t) {
        int midi = song.key + semitones(song, chord + 2 * t, chord);
        out.push_back({Voice::Pad, b, ending ? 3.5 : 3.9, midi, 1.0});
      }
    }
    // Arpeggio: up and down through two octaves of the triad, in sixteenths.
    if (sec.has('A') && !ending) {
      // Each song picks one figure: up and down, rolling, or broken-chord.
      static const int SHAPES[3][16] = {{0, 2, 4, 7, 9, 11, 9, 7, 4, 2, 0, 2, 4, 7, 4, 2},
                                        {0, 4, 7, 4, 2, 4, 7, 4, 0, 4, 7, 4, 2, 4, 7, 9},
                                        {0, 7, 4, 7, 2, 7, 4, 7, 0, 7, 4, 7, 2, 7, 4, 7}};
      const int* shape = SHAPES[song.seed % 3];
      for (int i = 0; i < 16; ++i) {
        int midi = song.key + 12 + semitones(song, chord + shape[i], chord);
        out.push_back({Voice::Arp, b + 0.25 * i, 0.2, midi, i % 4 == 0 ? 1.0 : 0.75});
      }
    }
  }
}

void drums(const Section& sec, double beat0, std::vector<Note>& out) {
  const char* kick = "";
  const char* snare = "";
  const char* hat = "";
  switch (sec.drums) {
    case 'r': kick = "x.......x.x....."; snare = "....x.......x..."; hat = "x.x.x.x.x.x.x.x."; break;
    case 'f': kick = "x...x...x...x..."; snare = "....x.......x..."; hat = "..o...o...o...o."; break;
    case 'b': kick = "x.....x...x....."; snare = "....x..g.g..x..g"; hat = "xxxxxxxxxxxxxxxx"; break;
    case 'h': kick = "x.........x....."; snare = "........x......."; hat = "x.x.x.x.x.x.x.x."; break;
    case 'l': kick = "x.......x......."; snare = "....g.......g..."; hat = "x..xx.x.x..xx.x."; break;
    case 'k': kick = "x.......x......."; hat = "..x...x...x...x."; break;
    default: break;
  }
  for (int bar = 0; bar < sec.bars; ++bar) {
    double b = beat0 + 4.0 * bar;
    bool lastBar = bar == sec.bars - 1;
    if (sec.has('E') && lastBar) {
      out.push_back({Voice::Kick, b, 0.5, 0, 1.0});
      out.push_back({Voice::Crash, b, 4, 0, 1.0});
      break;
    }
    if (bar == 0 && sec.has('C')) out.push_back({Voice::Crash, b, 4, 0, 0.9});
    bool fill = lastBar && sec.has('F');
    for (int s = 0; s < 16; ++s) {
      double t = b + s / 4.0;
      if (fill && s >= 12) {
        // Fill: snare sixteenths and two toms into the next section.
        out.push_back({s % 2 ? Voice::Tom : Voice::Snare, t, 0.25, s, 0.6 + 0.1 * (s - 12)});
        continue;
      }
      if (kick[0] && kick[s] == 'x') out.push_back({Voice::Kick, t, 0.25, 0, 1.0});
      if (snare[0] && snare[s] == 'x') out.push_back({Voice::Snare, t, 0.25, 0, 1.0});
      if (snare[0] && snare[s] == 'g') out.push_back({Voice::Snare, t, 0.25, 0, 0.35});
      if (hat[0] && hat[s] == 'x') out.push_back({Voice::Hat, t, 0.25, 0, s % 4 == 0 ? 1.0 : 0.7});
      if (hat[0] && hat[s] == 'o') out.push_back({Voice::OpenHat, t, 0.5, 0, 0.8});
    }
  }
}

// ---- Rendering ----

struct Mix {
  Stereo dry, send, lead;
  explicit Mix(size_t frames) : dry(frames), send(frames), lead(frames) {}
};

void render(const Song& song, const Note& n, Mix& mix, uint64_t noiseSeed) {
  const double secondsPerBeat = 60.0 / song.bpm;
  size_t first = static_cast<size_t>(std::llround(n.beat * secondsPerBeat * RATE));
  double length = n.length * secondsPerBeat;
  double hz = midi_to_hz(n.midi);
  double dt = hz / RATE;
  Rng rng(noiseSeed);
  size_t frames = mix.dry.frames();
  auto frame_count = [&](double seconds) { return std::min(frames - std::min(frames, first), size_t(seconds * RATE)); };
  switch (n.voice) {
    case Voice::Lead:
    case Voice::Harmony: {
      bool lead = n.voice == Voice::Lead;
      double level = (lead ? 0.23 : 0.09) * n.velocity;
      double duty = lead ? song.leadDuty : 0.25;
      double phase = 0;
      Svf soften;
      size_t count = frame_count(length + 0.12);
      for (size_t i = 0; i < count; ++i) {
        double t = double(i) / RATE;
        // Vibrato creeps in on held notes.
        double vib = 0.18 * std::sin(2 * PI * 5.5 * t) * std::clamp((t - 0.18) / 0.25, 0.0, 1.0);
        double f = hz * std::pow(2.0, vib / 12.0);
        phase = advance(phase, f / RATE);
        // The filter opens at the attack and settles, which takes the edge off the pulse.
        soften.process(osc_pulse(phase, f / RATE, duty), std::min(hz * 10, 6500.0) * (0.55 + 0.45 * decay60(t, 0.3)), 0.15);
        double v = soften.low * adsr(t, length, 0.006, 0.12, 0.7, 0.1) * level;
        if (lead) {
          mix.lead.add(first + i, v, 0.0);
        } else {
          mix.dry.add(first + i, v, 0.35);
        }
        mix.send.add(first + i, v * 0.5, lead ? 0.0 : 0.35);
      }
      break;
    }
    case Voice::Bell: {
      size_t count = frame_count(std::max(length, 0.6) + 0.1);
      for (size_t i = 0; i < count; ++i) {
        double t = double(i) / RATE;
        // A struck bar: the fundamental and a faint inharmonic partial.
        double v = (std::sin(2 * PI * hz * t) * decay60(t, 0.9) + 0.25 * std::sin(2 * PI * hz * 3.93 * t) * decay60(t, 0.25)) *
                   std::min(1.0, t / 0.002) * 0.07 * n.velocity;
        mix.dry.add(first + i, v, 0.45);
        mix.send.add(first + i, v * 0.8, 0.45);
      }
      break;
    }
    case Voice::Arp: {
      double phase = 0;
      Svf soften;
      size_t count = frame_count(length + 0.05);
      for (size_t i = 0; i < count; ++i) {
        double t = double(i) / RATE;
        phase = advance(phase, dt);
        soften.process(osc_pulse(phase, dt, 0.125), 3500, 0.1);
        double v = soften.low * adsr(t, length, 0.003, 0.08, 0.4, 0.05) * 0.06 * n.velocity;
        mix.dry.add(first + i, v, -0.5);
        mix.send.add(first + i, v * 0.6, -0.5);
      }
      break;
    }
    case Voice::Bass: {
      double phase = 0;
      Svf tone;
      size_t count = frame_count(length + 0.04);
      for (size_t i = 0; i < count; ++i) {
        double t = double(i) / RATE;
        phase = advance(phase, dt);
        // Triangle body with a little filtered square for bite on small speakers.
        tone.process(osc_pulse(phase, dt, 0.5), 900 * (0.4 + 0.6 * decay60(t, 0.2)), 0.2);
        // A sine under the triangle gives the low end its weight.
        double v = (osc_triangle(phase) + 0.6 * osc_sine(phase) + 0.3 * tone.low) *
                   adsr(t, length, 0.004, 0.1, 0.8, 0.04) * 0.3 * n.velocity;
        mix.dry.add(first + i, v, 0.0);
      }
      break;
    }
    case Voice::Pad: {
      double phases[3] = {0.1, 0.4, 0.7};
      const double detune[3] = {1.0, 1.006, 0.994};
      const double pans[3] = {-0.6, 0.6, 0.0};
      Svf filter;
      size_t count = frame_count(length + 0.5);
      for (size_t i = 0; i < count; ++i) {
        double t = double(i) / RATE;
        double env = adsr(t, length, 0.35, 0.5, 0.8, 0.5) * 0.035 * n.velocity;
        double sum = 0;
        for (int k = 0; k < 3; ++k) {
          phases[k] = advance(phases[k], dt * detune[k]);
          sum += osc_saw(phases[k], dt * detune[k]);
        }
        filter.process(sum, 1400 + 500 * std::sin(2 * PI * 0.3 * t), 0.2);
        for (int k = 0; k < 2; ++k) mix.dry.add(first + i, filter.low * env * 0.6, pans[k]);
        mix.send.add(first + i, filter.low * env, 0.0);
      }
      break;
    }
    case Voice::Kick: {
      double phase = 0;
      size_t count = frame_count(0.4);
      for (size_t i = 0; i < count; ++i) {
        double t = double(i) / RATE;
        double f = 48 + 120 * std::exp(-t / 0.03);
        phase = advance(phase, f / RATE);
        // The beater's click rises over half a millisecond: a hard step would tick.
        double click = t < 0.004 ? rng.bipolar() * std::min(1.0, t / 0.0005) * (1 - t / 0.004) * 0.3 : 0.0;
        double v = (std::tanh(1.5 * osc_sine(phase)) * decay60(t, 0.42) + click) * 0.55 * n.velocity;
        mix.dry.add(first + i, v, 0.0);
      }
      break;
    }
    case Voice::Snare: {
      double phase = 0;
      Svf body;
      size_t count = frame_count(0.3);
      for (size_t i = 0; i < count; ++i) {
        double t = double(i) / RATE;
        phase = advance(phase, (180 + 40 * std::exp(-t / 0.02)) / RATE);
        body.process(rng.bipolar(), 3200, 0.15);
        double v = (0.5 * osc_sine(phase) * decay60(t, 0.12) + 0.8 * (body.band + 0.4 * body.high) * decay60(t, 0.22)) *
                   std::min(1.0, t / 0.0005) * 0.3 * n.velocity;
        mix.dry.add(first + i, v, 0.05);
        mix.send.add(first + i, v * 0.5, 0.05);
      }
      break;
    }
    case Voice::Hat:
    case Voice::OpenHat: {
      Svf high;
      double ring = n.voice == Voice::Hat ? 0.05 : 0.28;
      size_t count = frame_count(ring + 0.02);
      for (size_t i = 0; i < count; ++i) {
        double t = double(i) / RATE;
        high.process(rng.bipolar(), 8000, 0.3);
        double v = high.high * decay60(t, ring) * 0.07 * n.velocity;
        mix.dry.add(first + i, v, 0.3);
      }
      break;
    }
    case Voice::Crash: {
      Svf high;
      size_t count = frame_count(1.8);
      for (size_t i = 0; i < count; ++i) {
        double t = double(i) / RATE;
        high.process(rng.bipolar(), 5000, 0.2);
        double v = (high.high + 0.5 * high.band) * decay60(t, 1.7) * 0.07 * n.velocity * std::min(1.0, t / 0.002);
        mix.dry.add(first + i, v, -0.25);
        mix.send.add(first + i, v * 0.5, -0.25);
      }
      break;
    }
    case Voice::Tom: {
      double phase = 0;
      size_t count = frame_count(0.3);
      double top = n.midi % 4 == 1 ? 170 : 125;
      for (size_t i = 0; i < count; ++i) {
        double t = double(i) / RATE;
        phase = advance(phase, top * (0.6 + 0.4 * std::exp(-t / 0.06)) / RATE);
        double v = osc_sine(phase) * decay60(t, 0.25) * 0.32 * n.velocity;
        mix.dry.add(first + i, v, -0.2);
      }
      break;
    }
  }
}

// Every note of one pass through the song's form; returns its length in beats.
double arrange(const Song& song, double beat0, std::vector<Note>& notes) {
  std::map<char, uint64_t> melodySeeds;
  double beat = beat0;
  for (const Section& sec : song.form) {
    if (sec.has('M')) {
      // The same letter brings back the same tune.
      if (!melodySeeds.count(sec.label)) melodySeeds[sec.label] = song.seed * 131 + sec.label;
      for (const Note& n : melody(song, sec, beat, melodySeeds[sec.label])) notes.push_back(n);
    }
    chords_and_rhythm(song, sec, beat, notes);
    drums(sec, beat, notes);
    beat += 4.0 * sec.bars;
  }
  return beat - beat0;
}

// Renders the song. A looped song is rendered twice in a row and the second
// pass is kept: its start then carries the echoes and reverb of the end, and
// its end runs into what is its own start, so the loop has no seam.
Stereo render_song(const Song& song) {
  std::vector<Note> notes;
  double beats = arrange(song, 0.0, notes);
  const double secondsPerBeat = 60.0 / song.bpm;
  size_t passFrames = static_cast<size_t>(std::llround(beats * secondsPerBeat * RATE));
  size_t tail = static_cast<size_t>(3.0 * RATE);
  if (song.loop) arrange(song, beats, notes);
  size_t total = (song.loop ? 2 * passFrames : passFrames) + tail;
  Mix mix(total);
  uint64_t noise = song.seed;
  for (const Note& n : notes) render(song, n, mix, ++noise);
  // A dotted-eighth echo on the lead, then the room on everything sent to it.
  echo(mix.lead, 0.75 * secondsPerBeat, 0.32, 0.35);
  for (size_t i = 0; i < total; ++i) {
    mix.dry.left[i] += mix.lead.left[i];
    mix.dry.right[i] += mix.lead.right[i];
  }
  reverb(mix.send, mix.dry, 0.75, 0.5, 0.9);
  Stereo out(song.loop ? passFrames : passFrames + tail);
  size_t from = song.loop ? passFrames : 0;
  for (size_t i = 0; i < out.frames(); ++i) {
    out.left[i] = mix.dry.left[from + i];
    out.right[i] = mix.dry.right[from + i];
  }
  if (!song.loop) {
    // Let the last chord ring out over the tail, then fade to silence.
    size_t fade = static_cast<size_t>(1.5 * RATE);
    for (size_t i = 0; i < fade; ++i) {
      float g = float(i) / fade;
      out.left[out.frames() - 1 - i] *= g;
      out.right[out.frames() - 1 - i] *= g;
    }
  }
  // Gentle saturation keeps the occasional drum peak from setting the level.
  normalise(out, 1.0);
  for (size_t i = 0; i < out.frames(); ++i) {
    out.left[i] = std::tanh(out.left[i] * 1.3f);
    out.right[i] = std::tanh(out.right[i] * 1.3f);
  }
  normalise(out, 0.89);
  return out;
}

}  // namespace

// The lead line as note names, one bar to a row, for reading a tune through.
void print_score(const Song& song) {
  static const char* NAMES[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  std::vector<Note> notes;
  arrange(song, 0.0, notes);
  int bar = -1;
  for (const Note& n : notes) {
    if (n.voice != Voice::Lead) continue;
    int b = static_cast<int>(n.beat / 4);
    if (b != bar) std::printf("\n%3d |", b + 1), bar = b;
    std::printf(" %s%d:%g", NAMES[n.midi % 12], n.midi / 12 - 1, n.length / 0.92 * 4);
  }
  std::printf("\n");
}

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[2]) == "--score") {
    Song song;
    if (!song_named(argv[1], song)) return 2;
    print_score(song);
    return 0;
  }
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_music NAME OUTPUT.mp3 LAME\n");
    return 2;
  }
  Song song;
  if (!song_named(argv[1], song)) {
    std::fprintf(stderr, "make_music: no song called %s\n", argv[1]);
    return 2;
  }
  return write_mp3(argv[3], argv[2], interleave(render_song(song)), 2, 192) ? 0 : 1;
}
