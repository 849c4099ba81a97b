// Sound handles and their playback through OpenAL. Every sound is decoded
// whole at open into one OpenAL buffer (a looped track then loops without a
// gap) and gets one source when it first plays. The device is the default
// output; when that cannot be opened, a loopback device that this file's
// service thread renders in real time and throws away stands in for a null
// output; when that fails too, or no device is wanted, nothing sounds. The
// playing state the game is told always runs on the platform clock (each
// sound for its length from its start), so the game cannot tell these
// apart, and a game on the virtual clock sees the same on any output.
#include "platform/snd.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <alsa/error.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/check.h"
#include "platform/decode/audio.h"
#include "platform/err.h"
#include "platform/file.h"
#include "platform/time.h"

namespace {

constexpr int WANTED_SOURCES = 1000;        // mono and stereo each: effects overlap freely
constexpr int DEFAULT_RATE = 44100;         // the device's rate unless it says otherwise
constexpr int UPDATE_MS = 16;               // service thread period
constexpr double BEEP_HZ = 783.99;
constexpr double BEEP_SECONDS = 0.2;
constexpr double BEEP_HOLD_MS = 250.0;
constexpr double BEEP_AMPLITUDE = 0.5;      // of full scale
constexpr double BEEP_RAMP_SECONDS = 0.003; // fade in and out, so the tone does not click
constexpr double SECONDS_PER_DAY = 86400.0;
constexpr int RENDER_CHUNK = 4096;          // loopback frames per render call

// ---- Sound table ----

struct Sound {
  int64_t frames = 0;        // length at the device's rate
  ALuint buffer = 0;         // 0 without a device
  ALuint source = 0;         // made on first play; 0 without a device or a free source
  bool canVol = false;       // opened with "VOL"
  bool sync = false;         // opened with "SYNC"
  bool closed = false;       // closed while playing: released after its end
  float gain = 1.0f;
  // What the game is told comes from the platform clock, with or without a
  // device: the same on every output, and on the virtual clock of tests.
  bool playing = false;
  bool looping = false;
  double started = 0.0;      // time_now() at the start
};

std::mutex soundMutex;                  // the table and every OpenAL call
std::map<SoundHandle, Sound> sounds;    // snd_open's handles are 1 and up, beeps below 0
std::vector<SoundHandle> closedSounds;  // closed but still playing
SoundHandle nextHandle = 1;
SoundHandle nextBeep = -1;

// ---- Device ----

ALCdevice* device = nullptr;
ALCcontext* context = nullptr;
bool loopback = false;          // rendered by the service thread, output discarded
int deviceRate = DEFAULT_RATE;
LPALCRENDERSAMPLESSOFT renderSamples = nullptr;
std::chrono::steady_clock::time_point renderStart;
int64_t framesRendered = 0;
std::vector<int16_t> renderScratch;

std::thread serviceThread;
std::mutex serviceMutex;
std::condition_variable serviceWake;
bool serviceStop = false;

double seconds_since(double start) {
  double d = time_now() - start;
  if (d < 0) d += SECONDS_PER_DAY;  // the clock passed midnight
  return d;
}

// Playing as the game sees it: from the start for the sound's length, or
// until stopped when looping.
bool is_playing(Sound& s) {
  if (s.playing && !s.looping && seconds_since(s.started) * deviceRate >= double(s.frames)) s.playing = false;
  return s.playing;
}

// The mixer may still be on a sound's last few milliseconds after the clock
// has passed its end; its source goes only when both are done.
bool still_sounding(Sound& s) {
  if (is_playing(s)) return true;
  if (!s.source) return false;
  ALint state = AL_STOPPED;
  alGetSourcei(s.source, AL_SOURCE_STATE, &state);
  return state == AL_PLAYING;
}

void free_al(Sound& s) {
  if (s.source) {
    alSourceStop(s.source);
    alDeleteSources(1, &s.source);
  }
  if (s.buffer) alDeleteBuffers(1, &s.buffer);
  s.source = s.buffer = 0;
}

void release(SoundHandle handle) {
  auto it = sounds.find(handle);
  if (it == sounds.end()) return;
  free_al(it->second);
  sounds.erase(it);
}

// The step every sound operation takes first.
void release_finished() {
  size_t kept = 0;
  for (SoundHandle h : closedSounds) {
    auto it = sounds.find(h);
    if (it == sounds.end()) continue;
    if (still_sounding(it->second)) closedSounds[kept++] = h;
    else release(h);
  }
  closedSounds.resize(kept);
}

// The sound behind a game's handle; raises 5 for one never given out or closed.
Sound* lookup(SoundHandle handle, std::source_location where) {
  auto it = handle > 0 ? sounds.find(handle) : sounds.end();
  if (it == sounds.end() || it->second.closed) {
    err_raise(ERR_ILLEGAL_FUNCTION_CALL, where);
    return nullptr;
  }
  return &it->second;
}

// The start of every operation on one handle: the check point, then under
// the lock the release of finished sounds, then the sound itself (none for
// handle 0 or, after raising 5, for a bad one).
Sound* enter(std::unique_lock<std::mutex>& lock, SoundHandle handle, std::source_location where) {
  check_point();
  lock = std::unique_lock<std::mutex>(soundMutex);
  release_finished();
  return handle == 0 ? nullptr : lookup(handle, where);
}

// Turns decoded samples into a sound, with its buffer when there is a device.
Sound make_sound(const DecodedAudio& audio) {
  Sound s;
  s.frames = int64_t(audio.samples.size()) / audio.channels;
  if (device) {
    alGetError();
    alGenBuffers(1, &s.buffer);
    if (alGetError() == AL_NO_ERROR) {
      alBufferData(s.buffer, audio.channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, audio.samples.data(),
                   ALsizei(audio.samples.size() * sizeof(int16_t)), deviceRate);
      if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &s.buffer);
        s.buffer = 0;
      }
    } else {
      s.buffer = 0;
    }
  }
  return s;
}

// snd_play and snd_loop: restart from the beginning, once or repeating.
void start(Sound& s, bool looping) {
  if (s.buffer && !s.source) {
    alGetError();
    alGenSources(1, &s.source);
    if (alGetError() != AL_NO_ERROR) {
      s.source = 0;  // every source busy: this one plays silently
    } else {
      alSourcei(s.source, AL_BUFFER, ALint(s.buffer));
      alSourcei(s.source, AL_SOURCE_RELATIVE, AL_TRUE);
      alSourcef(s.source, AL_GAIN, s.gain);
    }
  }
  if (s.source) {
    alSourceStop(s.source);
    alSourcei(s.source, AL_LOOPING, looping ? AL_TRUE : AL_FALSE);
    alSourcePlay(s.source);
  }
  s.playing = true;
  s.looping = looping;
  s.started = time_now();
}

// ---- Capability words ----

struct Capabilities {
  bool vol = false;
  bool sync = false;
};

// The comma list of "SYNC", "VOL", "PAUSE", "LEN", "SETPOS"; false for an
// unknown or repeated word. An empty text names no words.
bool parse_capabilities(const std::string& text, Capabilities& caps) {
  static const char* const WORDS[] = {"SYNC", "VOL", "PAUSE", "LEN", "SETPOS"};
  bool seen[5] = {};
  if (text.find_first_not_of(" \t") == std::string::npos) return true;
  size_t pos = 0;
  while (true) {
    size_t comma = text.find(',', pos);
    std::string word = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    size_t first = word.find_first_not_of(" \t");
    size_t last = word.find_last_not_of(" \t");
    word = first == std::string::npos ? "" : word.substr(first, last - first + 1);
    for (char& c : word)
      if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    int index = -1;
    for (int i = 0; i < 5; ++i)
      if (word == WORDS[i]) index = i;
    if (index < 0 || seen[index]) return false;
    seen[index] = true;
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  caps.sync = seen[0];
  caps.vol = seen[1];
  return true;
}

// ---- Loopback rendering ----

// Mixes as many frames as real time has moved on since the start, so the
// sources advance as they would on a null output.
void render_loopback() {
  using namespace std::chrono;
  double elapsed = duration<double>(steady_clock::now() - renderStart).count();
  int64_t target = int64_t(elapsed * deviceRate);
  // After a long stall the backlog is dropped rather than mixed all at once.
  if (target - framesRendered > deviceRate / 2) framesRendered = target - deviceRate / 2;
  renderScratch.resize(size_t(RENDER_CHUNK) * 2);
  while (framesRendered < target) {
    int n = int(std::min<int64_t>(target - framesRendered, RENDER_CHUNK));
    renderSamples(device, renderScratch.data(), n);
    framesRendered += n;
  }
}

// Keeps the sounds going: mixes the loopback device's output as real time
// passes, and releases closed sounds that have finished.
void update() {
  std::lock_guard<std::mutex> lock(soundMutex);
  if (loopback && device) render_loopback();
  release_finished();
}

void service_loop() {
  std::unique_lock<std::mutex> lock(serviceMutex);
  while (!serviceStop) {
    serviceWake.wait_for(lock, std::chrono::milliseconds(UPDATE_MS));
    if (serviceStop) break;
    lock.unlock();
    update();
    lock.lock();
  }
}

// alsa-lib's default handler prints every failed lookup of a missing card.
void ignore_alsa_error(const char*, int, const char*, int, const char*, ...) {}

void open_device() {
  // A machine without a sound card is normal: the audio libraries stay
  // silent about it (OpenAL reads its log level once, at its first call;
  // a level set by the user stands), and the game says it in one line.
  setenv("ALSOFT_LOGLEVEL", "0", 0);
  snd_lib_error_set_handler(ignore_alsa_error);
  const ALCint attrs[] = {ALC_MONO_SOURCES, WANTED_SOURCES, ALC_STEREO_SOURCES, WANTED_SOURCES, 0};
  device = alcOpenDevice(nullptr);
  if (device) {
    context = alcCreateContext(device, attrs);
    if (!context) {
      alcCloseDevice(device);
      device = nullptr;
    }
  }
  if (!device) std::fprintf(stderr, "quorl6: no sound device; playing without sound\n");
  // This OpenAL does not move on to its null output once the first output
  // has failed, but its loopback device needs no backend at all.
  if (!device && alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) {
    auto openLoopback =
        reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    renderSamples = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (openLoopback && renderSamples) device = openLoopback(nullptr);
    if (device) {
      const ALCint loopAttrs[] = {ALC_FREQUENCY,      DEFAULT_RATE,     ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT,
                                  ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT, ALC_MONO_SOURCES,         WANTED_SOURCES,
                                  ALC_STEREO_SOURCES, WANTED_SOURCES,   0};
      context = alcCreateContext(device, loopAttrs);
      if (context) {
        loopback = true;
        renderStart = std::chrono::steady_clock::now();
        framesRendered = 0;
      } else {
        alcCloseDevice(device);
        device = nullptr;
      }
    }
  }
  if (!device) return;
  alcMakeContextCurrent(context);
  ALCint rate = 0;
  alcGetIntegerv(device, ALC_FREQUENCY, 1, &rate);
  deviceRate = rate > 0 ? rate : DEFAULT_RATE;
}

void shutdown_at_exit() { snd_shutdown(); }

}  // namespace

// ---- Game operations ----

SoundHandle snd_open(const std::string& fileName, const std::string& capabilities, std::source_location where) {
  check_point();
  Capabilities caps;
  bool wordsOk = parse_capabilities(capabilities, caps);
  int rate = DEFAULT_RATE;
  {
    std::lock_guard<std::mutex> lock(soundMutex);
    release_finished();
    if (!wordsOk) {
      err_raise(ERR_ILLEGAL_FUNCTION_CALL, where);
      return 0;
    }
    // A sound opened without "SYNC" keeps every other sound out while open.
    for (auto& [handle, s] : sounds) {
      if (handle > 0 && !s.closed && !s.sync) {
        err_raise(ERR_ILLEGAL_FUNCTION_CALL, where);
        return 0;
      }
    }
    rate = deviceRate;
  }
  if (fileName.empty()) return 0;
  // Reading and decoding take a while on long tracks; the service thread
  // goes on meanwhile.
  std::string bytes;
  if (!file_read_all(fileName, bytes)) return 0;
  DecodedAudio audio;
  if (!audio_decode(bytes, audio)) return 0;
  bytes.clear();
  bytes.shrink_to_fit();
  // A sound too long at the device's rate cannot be decoded either.
  if (!audio_resample(audio, rate)) return 0;

  std::lock_guard<std::mutex> lock(soundMutex);
  if (rate != deviceRate && !audio_resample(audio, deviceRate)) return 0;  // the device changed meanwhile
  Sound s = make_sound(audio);
  s.canVol = caps.vol;
  s.sync = caps.sync;
  SoundHandle handle = nextHandle++;
  sounds.emplace(handle, s);
  return handle;
}

void snd_play(SoundHandle sound, std::source_location where) {
  std::unique_lock<std::mutex> lock;
  if (Sound* s = enter(lock, sound, where)) start(*s, false);
}

void snd_loop(SoundHandle sound, std::source_location where) {
  std::unique_lock<std::mutex> lock;
  if (Sound* s = enter(lock, sound, where)) start(*s, true);
}

void snd_vol(SoundHandle sound, float gain, std::source_location where) {
  std::unique_lock<std::mutex> lock;
  Sound* s = enter(lock, sound, where);
  if (!s) return;
  if (!s->canVol) {
    err_raise(ERR_ILLEGAL_FUNCTION_CALL, where);
    return;
  }
  s->gain = gain;
  if (s->source) alSourcef(s->source, AL_GAIN, gain);
}

void snd_stop(SoundHandle sound, std::source_location where) {
  std::unique_lock<std::mutex> lock;
  Sound* s = enter(lock, sound, where);
  if (!s) return;
  if (s->source) alSourceStop(s->source);
  s->playing = false;
}

void snd_close(SoundHandle sound, std::source_location where) {
  std::unique_lock<std::mutex> lock;
  Sound* s = enter(lock, sound, where);
  if (!s) return;
  if (still_sounding(*s)) {
    s->closed = true;
    closedSounds.push_back(sound);
  } else {
    release(sound);
  }
}

int32_t snd_playing(SoundHandle sound, std::source_location where) {
  std::unique_lock<std::mutex> lock;
  Sound* s = enter(lock, sound, where);
  return s && is_playing(*s) ? -1 : 0;
}

void snd_beep() {
  check_point();
  {
    std::lock_guard<std::mutex> lock(soundMutex);
    release_finished();
    DecodedAudio tone;
    tone.channels = 1;
    tone.rate = deviceRate;
    const int frames = int(std::lround(BEEP_SECONDS * deviceRate));
    const double ramp = BEEP_RAMP_SECONDS * deviceRate;
    tone.samples.resize(size_t(frames));
    for (int i = 0; i < frames; ++i) {
      double envelope = std::min({1.0, (i + 0.5) / ramp, (frames - i - 0.5) / ramp});
      double v = std::sin(2.0 * M_PI * BEEP_HZ * i / deviceRate) * BEEP_AMPLITUDE * envelope;
      tone.samples[size_t(i)] = int16_t(std::lround(v * 32767.0));
    }
    // The beep is an unnamed sound, closed from the start.
    Sound s = make_sound(tone);
    s.closed = true;
    SoundHandle key = nextBeep--;
    Sound& placed = sounds.emplace(key, s).first->second;
    start(placed, false);
    closedSounds.push_back(key);
  }
  time_wait_ms(BEEP_HOLD_MS);
}

// ---- Platform internals ----

void snd_start(bool wantDevice) {
  static std::once_flag atExit;
  std::call_once(atExit, [] { std::atexit(shutdown_at_exit); });
  snd_shutdown();
  std::lock_guard<std::mutex> lock(soundMutex);
  nextHandle = 1;
  nextBeep = -1;
  if (wantDevice) open_device();
  if (device) {
    serviceStop = false;
    serviceThread = std::thread(service_loop);
  }
}

void snd_shutdown() {
  if (serviceThread.joinable()) {
    {
      std::lock_guard<std::mutex> lock(serviceMutex);
      serviceStop = true;
    }
    serviceWake.notify_all();
    serviceThread.join();
  }
  std::lock_guard<std::mutex> lock(soundMutex);
  for (auto& [handle, s] : sounds) free_al(s);
  sounds.clear();
  closedSounds.clear();
  if (context) {
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
  }
  if (device) alcCloseDevice(device);
  context = nullptr;
  device = nullptr;
  loopback = false;
  deviceRate = DEFAULT_RATE;
}

bool snd_has_device() {
  std::lock_guard<std::mutex> lock(soundMutex);
  return device != nullptr;
}

size_t snd_held_count() {
  std::lock_guard<std::mutex> lock(soundMutex);
  return sounds.size();
}
