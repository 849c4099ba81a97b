// Sounds: open a file (Ogg Vorbis, WAV, otherwise MP3) into a handle, play,
// loop, stop, close, gain, playing state, and a beep. Handles are 1 and up;
// 0 is no sound and every operation on it does nothing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <source_location>
#include <string>

using SoundHandle = int32_t;

// Decodes the whole file; 0 when missing, undecodable or the name is empty.
SoundHandle snd_open(const std::string& fileName, const std::string& capabilities,
                     std::source_location where = std::source_location::current());
// Starts once from the beginning (a playing sound restarts).
void snd_play(SoundHandle sound, std::source_location where = std::source_location::current());
// As snd_play, repeating until stopped.
void snd_loop(SoundHandle sound, std::source_location where = std::source_location::current());
// Gain 1.0 = full; needs "VOL" at open.
void snd_vol(SoundHandle sound, float gain, std::source_location where = std::source_location::current());
void snd_stop(SoundHandle sound, std::source_location where = std::source_location::current());
// Releases now, or after it has played to its end.
void snd_close(SoundHandle sound, std::source_location where = std::source_location::current());
// -1 while playing, 0 otherwise.
int32_t snd_playing(SoundHandle sound, std::source_location where = std::source_location::current());
// A 783.99 Hz tone of 0.2 s; holds the caller 0.25 s.
void snd_beep();

// ---- Platform internals ----

// Opens the audio device (falls back to the null output, then to none) and,
// with a device, starts the one thread that keeps the sounds going every
// 16 ms: it mixes the null output's stand-in as real time passes and
// releases closed sounds that have finished (every sound operation releases
// them as well).
void snd_start(bool wantDevice);
// Stops that thread and everything, and closes the device.
void snd_shutdown();
// True when a real or null device is open.
bool snd_has_device();
// Sounds still held: open ones, and closed ones still playing (tests).
size_t snd_held_count();
