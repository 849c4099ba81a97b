// Choosing the decoder by content, the bounds, the channel fold and the
// speexdsp resampler shared by all three decoders.
#include "platform/decode/audio.h"
#include <speex/speex_resampler.h>
#include <cstdio>
#include <cstring>

namespace {

// Keeps the first two channels of a frame of more than two.
void keep_two_channels(std::vector<int16_t>& samples, int& channels) {
  if (channels <= 2) return;
  size_t frames = samples.size() / channels;
  for (size_t i = 0; i < frames; ++i) {
    samples[2 * i] = samples[i * channels];
    samples[2 * i + 1] = samples[i * channels + 1];
  }
  samples.resize(frames * 2);
  channels = 2;
}

}  // namespace

bool audio_rate_plausible(int64_t rate) { return rate >= AUDIO_MIN_RATE && rate <= AUDIO_MAX_RATE; }

AudioFormat audio_format_of(const std::string& bytes) {
  if (bytes.size() >= 3 && std::memcmp(bytes.data(), "Ogg", 3) == 0) return AudioFormat::Vorbis;
  if (bytes.size() >= 12 && std::memcmp(bytes.data() + 8, "WAVE", 4) == 0) return AudioFormat::Wav;
  return AudioFormat::Mp3;
}

bool audio_decode(const std::string& bytes, DecodedAudio& out) {
  out = DecodedAudio{};
  bool ok = false;
  switch (audio_format_of(bytes)) {
    case AudioFormat::Vorbis:
    case AudioFormat::Wav: ok = audio_decode_sndfile(bytes, out); break;
    case AudioFormat::Mp3: ok = audio_decode_mp3(bytes, out); break;
  }
  // A file that yields no frames at all counts as undecodable: garbage fed
  // to the MP3 decoder ends this way.
  if (!ok || out.channels < 1 || !audio_rate_plausible(out.rate) || out.samples.empty() ||
      int64_t(out.samples.size()) > AUDIO_MAX_SAMPLES) {
    out = DecodedAudio{};
    return false;
  }
  keep_two_channels(out.samples, out.channels);
  return true;
}

// ---- Reading from memory ----

size_t memory_read(MemoryReader& reader, void* to, size_t count) {
  int64_t left = int64_t(reader.bytes->size()) - reader.pos;
  if (left <= 0) return 0;
  if (int64_t(count) > left) count = size_t(left);
  std::memcpy(to, reader.bytes->data() + reader.pos, count);
  reader.pos += int64_t(count);
  return count;
}

int64_t memory_seek(MemoryReader& reader, int64_t offset, int whence) {
  int64_t size = int64_t(reader.bytes->size());
  int64_t base = whence == SEEK_CUR ? reader.pos : whence == SEEK_END ? size : 0;
  int64_t pos = base + offset;
  if (pos < 0 || pos > size) return -1;
  reader.pos = pos;
  return pos;
}

// ---- Resampling ----

bool audio_resample(DecodedAudio& audio, int rate) {
  if (audio.rate == rate || audio.samples.empty()) {
    audio.rate = rate;
    return true;
  }
  const int ch = audio.channels;
  const int64_t inFrames = int64_t(audio.samples.size()) / ch;
  // Within the bound and at positive rates the product below fits in 64 bits.
  if (audio.rate < 1 || rate < 1 || inFrames * ch > AUDIO_MAX_SAMPLES) return false;
  const int64_t outFrames = (inFrames * rate + audio.rate / 2) / audio.rate;
  if (outFrames * ch > AUDIO_MAX_SAMPLES) return false;
  int err = 0;
  SpeexResamplerState* st = speex_resampler_init(spx_uint32_t(ch), spx_uint32_t(audio.rate), spx_uint32_t(rate),
                                                 SPEEX_RESAMPLER_QUALITY_DEFAULT, &err);
  if (!st) {  // keeps the sound playable, at the wrong pitch, rather than lost
    audio.rate = rate;
    return true;
  }
  // Skipping the filter's delay lines the output up with the input; the
  // zeros after the input push its last frames out.
  speex_resampler_skip_zeros(st);
  const int64_t latency = speex_resampler_get_input_latency(st);
  std::vector<int16_t> in(std::move(audio.samples));
  in.resize(size_t(inFrames + latency + 1) * ch, 0);
  std::vector<int16_t> out(size_t(outFrames + 16) * ch, 0);
  int64_t inPos = 0, outPos = 0;
  const int64_t inTotal = int64_t(in.size()) / ch;
  while (outPos < outFrames && inPos < inTotal) {
    // The resampler counts in 32 bits; feed it in pieces.
    spx_uint32_t inLen = spx_uint32_t(std::min<int64_t>(inTotal - inPos, 1 << 20));
    spx_uint32_t outLen = spx_uint32_t(std::min<int64_t>(int64_t(out.size()) / ch - outPos, 1 << 22));
    speex_resampler_process_interleaved_int(st, in.data() + inPos * ch, &inLen, out.data() + outPos * ch, &outLen);
    if (inLen == 0 && outLen == 0) break;
    inPos += inLen;
    outPos += outLen;
  }
  speex_resampler_destroy(st);
  out.resize(size_t(outFrames) * ch, 0);
  audio.samples = std::move(out);
  audio.rate = rate;
  return true;
}
