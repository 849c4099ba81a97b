// Fuzzes the sound decoders (Ogg Vorbis, WAV, otherwise MP3, chosen by the
// first bytes) and the resampler on arbitrary file bytes: a decoded sound
// has one or two channels, a rate within the bounds, whole frames and no
// more samples than the bound, and keeps whole frames (within the bound)
// when it is resampled to the device's rate, or is refused.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/decode/audio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  DecodedAudio audio;
  if (!audio_decode(bytes, audio)) return 0;
  if (audio.channels < 1 || audio.channels > 2 || !audio_rate_plausible(audio.rate)) std::abort();
  if (audio.samples.size() % std::size_t(audio.channels) != 0) std::abort();
  if (int64_t(audio.samples.size()) > AUDIO_MAX_SAMPLES) std::abort();
  if (!audio_resample(audio, 44100)) return 0;
  if (audio.rate != 44100 || audio.samples.size() % std::size_t(audio.channels) != 0) std::abort();
  if (int64_t(audio.samples.size()) > AUDIO_MAX_SAMPLES) std::abort();
  return 0;
}
