// MP3 through libmpg123, read from memory through a replaced reader so the
// decoder can seek for its length and trim the encoder's delay and padding
// (a looped track then loops without a gap).
#include "platform/decode/audio.h"
#include <mpg123.h>
#include <sys/types.h>
#include <algorithm>
#include <mutex>

namespace {

constexpr size_t READ_CHUNK = 1 << 16;  // samples per decoder call
// No MP3 frame yields more than a few dozen samples per channel for each of
// its bytes; a damaged header's length beyond that is not believed, so it
// cannot size the buffer at tens of gigabytes.
constexpr size_t MAX_SAMPLES_PER_BYTE = 64;

ssize_t mem_read(void* user, void* to, size_t count) {
  return ssize_t(memory_read(*static_cast<MemoryReader*>(user), to, count));
}
off_t mem_seek(void* user, off_t offset, int whence) {
  return off_t(memory_seek(*static_cast<MemoryReader*>(user), offset, whence));
}

}  // namespace

bool audio_decode_mp3(const std::string& bytes, DecodedAudio& out) {
  static std::once_flag initOnce;
  std::call_once(initOnce, [] { mpg123_init(); });
  int err = 0;
  mpg123_handle* mh = mpg123_new(nullptr, &err);
  if (!mh) return false;
  // Broken files are this decoder's daily bread: no messages on stderr.
  mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0.0);
  mpg123_format_none(mh);
  const long* rates = nullptr;
  size_t rateCount = 0;
  mpg123_rates(&rates, &rateCount);
  for (size_t i = 0; i < rateCount; ++i) mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);

  MemoryReader file{&bytes};
  bool ok = mpg123_replace_reader_handle(mh, mem_read, mem_seek, nullptr) == MPG123_OK &&
            mpg123_open_handle(mh, &file) == MPG123_OK;
  long rate = 0;
  int channels = 0, encoding = 0;
  if (ok) {
    // The length from the stream's header, when it has one, sizes the buffer once.
    off_t expected = mpg123_length(mh);
    if (mpg123_getformat(mh, &rate, &channels, &encoding) != MPG123_OK || channels < 1 ||
        !audio_rate_plausible(rate))
      ok = false;
    else if (expected > 0)
      out.samples.reserve(std::min({size_t(expected) * channels, bytes.size() * MAX_SAMPLES_PER_BYTE * channels,
                                    size_t(AUDIO_MAX_SAMPLES)}) +
                          READ_CHUNK);
  }
  size_t filled = 0;
  while (ok) {
    // The running count stops a sound beyond the bound before it is held.
    if (filled > size_t(AUDIO_MAX_SAMPLES)) {
      ok = false;
      break;
    }
    const size_t chunk = READ_CHUNK;
    if (out.samples.size() < filled + chunk) out.samples.resize(filled + chunk);
    size_t done = 0;
    int rc = mpg123_read(mh, reinterpret_cast<unsigned char*>(out.samples.data() + filled), chunk * sizeof(int16_t),
                         &done);
    filled += done / sizeof(int16_t);
    if (rc == MPG123_OK) continue;
    // A change of format mid-stream ends the sound where it changed.
    if (rc == MPG123_NEW_FORMAT) {
      long r = 0;
      int c = 0, e = 0;
      mpg123_getformat(mh, &r, &c, &e);
      if (r == rate && c == channels) continue;
    }
    break;
  }
  mpg123_close(mh);
  mpg123_delete(mh);
  if (!ok) return false;
  out.samples.resize(filled - filled % size_t(channels));
  out.channels = channels;
  out.rate = int(rate);
  return true;
}
