// Ogg Vorbis through stb_vorbis. The implementation comes from the shared
// stb library, so only the declarations are taken here; the header defines
// many short macros and stays in this file of its own.
#include "platform/decode/audio.h"
#include <cstdlib>
#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

bool audio_decode_vorbis(const std::string& bytes, DecodedAudio& out) {
  int channels = 0, rate = 0;
  short* pcm = nullptr;
  int frames = stb_vorbis_decode_memory(reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()),
                                        &channels, &rate, &pcm);
  if (frames <= 0 || !pcm || channels < 1) {
    std::free(pcm);
    return false;
  }
  out.samples.assign(pcm, pcm + size_t(frames) * channels);
  std::free(pcm);
  out.channels = channels;
  out.rate = rate;
  return true;
}
