// WAV and Ogg Vorbis through libsndfile (and so libvorbis), read from memory
// with its virtual I/O: any sample format it knows comes out as 16-bit.
#include "platform/decode/audio.h"
#include <sndfile.h>

namespace {

MemoryReader& reader_of(void* user) { return *static_cast<MemoryReader*>(user); }
sf_count_t mem_length(void* user) { return sf_count_t(reader_of(user).bytes->size()); }
sf_count_t mem_seek(sf_count_t offset, int whence, void* user) { return memory_seek(reader_of(user), offset, whence); }
sf_count_t mem_read(void* to, sf_count_t count, void* user) {
  return count <= 0 ? 0 : sf_count_t(memory_read(reader_of(user), to, size_t(count)));
}
sf_count_t mem_write(const void*, sf_count_t, void*) { return 0; }
sf_count_t mem_tell(void* user) { return reader_of(user).pos; }

}  // namespace

bool audio_decode_sndfile(const std::string& bytes, DecodedAudio& out) {
  SF_VIRTUAL_IO io{mem_length, mem_seek, mem_read, mem_write, mem_tell};
  MemoryReader file{&bytes};
  SF_INFO info{};
  SNDFILE* sf = sf_open_virtual(&io, SFM_READ, &info, &file);
  if (!sf) return false;
  if (info.channels < 1 || !audio_rate_plausible(info.samplerate) || info.frames < 0) {
    sf_close(sf);
    return false;
  }
  // Float data is scaled to the 16-bit range rather than clipped at +-1.
  sf_command(sf, SFC_SET_SCALE_FLOAT_INT_READ, nullptr, SF_TRUE);
  // Read in blocks until the data ends: a damaged header may claim far more
  // frames than the file holds.
  constexpr sf_count_t BLOCK_FRAMES = 16384;
  std::vector<int16_t> block(size_t(BLOCK_FRAMES) * info.channels);
  // The running count stops a sound beyond the bound before it is held.
  sf_count_t got;
  bool fits = true;
  while (fits && (got = sf_readf_short(sf, block.data(), BLOCK_FRAMES)) > 0) {
    fits = int64_t(out.samples.size()) + got * info.channels <= AUDIO_MAX_SAMPLES;
    if (fits) out.samples.insert(out.samples.end(), block.begin(), block.begin() + got * info.channels);
  }
  sf_close(sf);
  if (!fits) return false;
  out.channels = info.channels;
  out.rate = info.samplerate;
  return true;
}
