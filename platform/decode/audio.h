// Sound file decoders: WAV and Ogg Vorbis (through libsndfile) and MP3 (through
// libmpg123) from bytes in memory, each a thin wrapper over its library, and
// the resampler to the device's rate.
// Samples come out as interleaved 16-bit PCM, one or two channels.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct DecodedAudio {
  std::vector<int16_t> samples;  // interleaved, channels per frame
  int channels = 0;              // 1 or 2
  int rate = 0;                  // frames per second
};

// The format the decoder is chosen by, from the file's first bytes.
enum class AudioFormat { Vorbis, Wav, Mp3 };
// "Ogg" at byte 0 is Vorbis, "WAVE" at byte 8 is WAV, anything else MP3.
AudioFormat audio_format_of(const std::string& bytes);

// Bounds of what a sound file may hold; a file beyond them counts as one that
// cannot be decoded, found from its header and from the running count of
// samples before the memory is taken, so that a small file with a damaged
// header cannot ask for gigabytes or minutes of resampling.
//
// Rates: real files use 8 kHz (telephone) to 192 kHz, the studio rates reach
// 384 kHz; below 1 kHz or above 384 kHz the header is damaged. Samples: ten
// minutes of 48 kHz stereo (115 MB), for the decoded sound (all its channels)
// and again for the sound resampled to the device's rate. The longest track
// the game ships is under two minutes of 44.1 kHz stereo.
constexpr int AUDIO_MIN_RATE = 1000;
constexpr int AUDIO_MAX_RATE = 384000;
constexpr int64_t AUDIO_MAX_SAMPLES = int64_t(10 * 60) * 48000 * 2;
bool audio_rate_plausible(int64_t rate);

// Decodes by content; false when the bytes hold no sound (no message).
bool audio_decode(const std::string& bytes, DecodedAudio& out);
// WAV and Ogg Vorbis, and whatever else libsndfile reads.
bool audio_decode_sndfile(const std::string& bytes, DecodedAudio& out);
bool audio_decode_mp3(const std::string& bytes, DecodedAudio& out);

// Bytes in memory read like a file, for the decoders' reader callbacks.
struct MemoryReader {
  const std::string* bytes;
  int64_t pos = 0;
};
// Copies up to `count` bytes on from the position; the number copied.
size_t memory_read(MemoryReader& reader, void* to, size_t count);
// Moves as fseek does (SEEK_SET, SEEK_CUR, SEEK_END); the new position, or
// -1 (unmoved) outside the bytes.
int64_t memory_seek(MemoryReader& reader, int64_t offset, int whence);

// Converts to `rate` (nothing to do when the rates match). The result holds
// the input's length at the new rate, rounded to whole frames. False, with
// the sound untouched and nothing allocated, when the result would hold more
// than AUDIO_MAX_SAMPLES.
bool audio_resample(DecodedAudio& audio, int rate);
