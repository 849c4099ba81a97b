// Picture decoders: one thin wrapper per library, the choice among them by
// the file's first bytes, and the checks made before a decoder is given a
// file whose structure alone (not its pixel count) would hold it for long:
// a JPEG's scans, a GIF's codes, a Radiance file's runs, a PNM cut short.
#include "platform/decode/picture.h"
#include <lodepng.h>
#include <turbojpeg.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

// stb_image is compiled here from the system's header, its functions static
// to this file: the game, the tests and the fuzzer run this one build of it
// (the fuzzer's instrumented). JPEG and PNG files never reach it. Its buffers
// are zeroed when taken, so the pixels of a file cut short that it never
// writes (the rows of a TGA after the end) read as 0, as every byte it reads
// past the end does.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_NO_JPEG
#define STBI_NO_PNG
#define STBI_MALLOC(size) std::calloc(1, size)
#define STBI_REALLOC(pointer, size) std::realloc(pointer, size)
#define STBI_FREE(pointer) std::free(pointer)
#include <stb/stb_image.h>

namespace {

// Pixels of 1 (grey), 2 (grey, alpha), 3 (RGB) or 4 (RGBA) bytes into ARGB
// words, as stb_image and LodePNG give them.
void bytes_to_argb(const uint8_t* in, int channels, size_t count, uint32_t* argb) {
  switch (channels) {
    case 1:
      for (size_t i = 0; i < count; ++i, in += 1) argb[i] = 0xFF000000u | uint32_t(in[0]) * 0x010101u;
      break;
    case 2:
      for (size_t i = 0; i < count; ++i, in += 2) argb[i] = (uint32_t(in[1]) << 24) | uint32_t(in[0]) * 0x010101u;
      break;
    case 3:
      for (size_t i = 0; i < count; ++i, in += 3)
        argb[i] = 0xFF000000u | (uint32_t(in[0]) << 16) | (uint32_t(in[1]) << 8) | in[2];
      break;
    default:
      for (size_t i = 0; i < count; ++i, in += 4)
        argb[i] = (uint32_t(in[3]) << 24) | (uint32_t(in[0]) << 16) | (uint32_t(in[1]) << 8) | in[2];
      break;
  }
}

bool size_allowed(uint64_t width, uint64_t height) {
  return width > 0 && height > 0 && width * height <= MAX_PICTURE_PIXELS;
}

// ---- JPEG ----

// Each scan of a progressive (or multi-scan) JPEG is one more pass over the
// whole picture. Real encoders write about ten; more than 500 scans, or
// scans times pixels above 2^32 (64 scans of the largest picture), and the
// file is not decoded.
constexpr uint64_t MAX_JPEG_SCANS = 500;
constexpr uint64_t MAX_JPEG_SCAN_PIXELS = 1ull << 32;

// The number of scans that libjpeg would read, counted up to `limit` + 1.
// Markers are found as it finds them: a 0xFF, any fill bytes, then a byte
// that is not 0 (stuffed data) or a restart marker. Stray bytes between
// segments are passed over, so is any marker below 0xC0 (libjpeg refuses or
// passes over those), and a segment is skipped by its length, as libjpeg
// reads exactly that or refuses the file. A scan's coded data then runs to
// the next such marker. Counting stops at the end of the image, and at the
// first scan of a sequential picture that holds all its components (the
// game's own pictures): libjpeg refuses a second scan of such a picture.
uint64_t jpeg_scans(const uint8_t* bytes, size_t size, uint64_t limit) {
  uint64_t scans = 0;
  int sequentialComponents = 0;  // of a sequential frame (baseline, extended, arithmetic)
  size_t pos = 2;                // after the start-of-image marker
  while (pos < size && scans <= limit) {
    const void* mark = std::memchr(bytes + pos, 0xFF, size - pos);
    if (!mark) break;
    pos = size_t(static_cast<const uint8_t*>(mark) - bytes) + 1;
    while (pos < size && bytes[pos] == 0xFF) ++pos;
    if (pos >= size) break;
    const uint8_t marker = bytes[pos++];
    if (marker < 0xC0 || (marker >= 0xD0 && marker <= 0xD8)) continue;
    if (marker == 0xD9) break;  // end of image
    if (size - pos < 3) break;
    if ((marker == 0xC0 || marker == 0xC1 || marker == 0xC9) && size - pos > 7) sequentialComponents = bytes[pos + 7];
    if (marker == 0xDA && ++scans == 1 && sequentialComponents > 0 && bytes[pos + 2] == sequentialComponents) break;
    pos += (size_t(bytes[pos]) << 8) | bytes[pos + 1];
  }
  return scans;
}

// TJPF_BGRA is the byte order of a little-endian ARGB word, so TurboJPEG
// writes straight into the picture's pixels with alpha 255. Its own limit
// of 500 scans (TJFLAG_LIMITSCANS) stands behind the count made here.
bool decode_jpeg(const uint8_t* bytes, size_t size, int& width, int& height, PixelBuffer& argb) {
  tjhandle tj = tjInitDecompress();
  if (!tj) return false;
  int subsampling = 0, colourspace = 0;
  bool ok = tjDecompressHeader3(tj, bytes, (unsigned long)size, &width, &height, &subsampling,
                                &colourspace) == 0 &&
            size_allowed(uint64_t(width), uint64_t(height));
  if (ok) {
    const uint64_t limit = std::min(MAX_JPEG_SCANS, MAX_JPEG_SCAN_PIXELS / (uint64_t(width) * uint64_t(height)));
    ok = jpeg_scans(bytes, size, limit) <= limit;
  }
  if (ok) {
    argb.resize(size_t(width) * size_t(height));
    ok = tjDecompress2(tj, bytes, (unsigned long)size, reinterpret_cast<unsigned char*>(argb.data()),
                       width, width * 4, height, TJPF_BGRA, TJFLAG_LIMITSCANS) == 0;
  }
  tjDestroy(tj);
  return ok;
}

// ---- PNG ----

bool decode_png(const uint8_t* bytes, size_t size, int& width, int& height, PixelBuffer& argb) {
  std::vector<unsigned char> rgba;
  unsigned w = 0, h = 0;
  LodePNGState state;
  lodepng_state_init(&state);
  bool sized = lodepng_inspect(&w, &h, &state, bytes, size) == 0 && size_allowed(w, h);
  lodepng_state_cleanup(&state);
  if (!sized) return false;
  if (lodepng::decode(rgba, w, h, bytes, size, LCT_RGBA, 8) != 0) return false;
  if (!size_allowed(w, h)) return false;
  width = int(w);
  height = int(h);
  argb.resize(size_t(w) * h);
  bytes_to_argb(rgba.data(), 4, argb.size(), argb.data());
  return true;
}

// ---- Checks before stb_image ----

// Reads as stb_image reads from memory: a byte past the end reads as 0.
struct StbReader {
  const uint8_t* bytes;
  size_t size;
  size_t pos = 0;
  bool at_end() const { return pos >= size; }
  size_t left() const { return at_end() ? 0 : size - pos; }
  uint8_t get8() { return pos < size ? bytes[pos++] : 0; }
  unsigned get16be() {
    unsigned high = get8();
    return high << 8 | get8();
  }
  uint32_t get32be() {
    uint32_t high = get16be();
    return high << 16 | get16be();
  }
  void skip(size_t n) { pos = n < left() ? pos + n : size; }
};

bool starts_with(const uint8_t* bytes, size_t size, const char* text) {
  const size_t n = std::strlen(text);
  return size >= n && std::memcmp(bytes, text, n) == 0;
}

// The bytes of each sample of a binary PNM (P5, P6): 1, or 2 when its
// largest sample is above 255; 0 when some are missing, as stb_image reads
// them in one piece and leaves the picture unwritten when any is missing.
// The header is read as stb_image reads it (blanks and # comments between
// the numbers, one character after the last); a number beyond an int, which
// stb_image would read into one regardless, also gives 0.
int pnm_sample_bytes(const uint8_t* bytes, size_t size) {
  StbReader in{bytes, size};
  in.pos = 1;
  const uint64_t channels = in.get8() == '6' ? 3 : 1;
  auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
  char c = char(in.get8());
  uint64_t numbers[3];  // width, height, largest sample
  for (uint64_t& value : numbers) {
    for (;;) {
      while (!in.at_end() && is_space(c)) c = char(in.get8());
      if (in.at_end() || c != '#') break;
      while (!in.at_end() && c != '\n' && c != '\r') c = char(in.get8());
    }
    value = 0;
    while (!in.at_end() && c >= '0' && c <= '9') {
      value = std::min<uint64_t>(value * 10 + uint64_t(c - '0'), uint64_t(INT32_MAX) + 1);
      c = char(in.get8());
    }
    if (value > uint64_t(INT32_MAX)) return 0;
  }
  if (!size_allowed(numbers[0], numbers[1])) return 0;
  const int sampleBytes = numbers[2] > 255 ? 2 : 1;
  return in.left() >= numbers[0] * numbers[1] * channels * uint64_t(sampleBytes) ? sampleBytes : 0;
}

// A Radiance file's pixels are all there, and every run-length count moves
// on: stb_image reads a count of 0 as a run of nothing and loops on it for
// ever, and a count read past the end is 0. The header is passed over line
// by line as stb_image reads it, to its blank line and then the size line.
bool hdr_complete(const uint8_t* bytes, size_t size, uint64_t width, uint64_t height) {
  StbReader in{bytes, size};
  // One line; whether stb_image reads it as an empty token (nothing, or a
  // 0 byte, before the line end or the end of the file).
  auto empty_line = [&] {
    const uint8_t first = in.get8();
    const bool empty = in.at_end() || first == '\n' || first == 0;
    if (first != '\n') {
      while (!in.at_end() && in.get8() != '\n') {
      }
    }
    return empty;
  };
  empty_line();  // "#?RADIANCE" or "#?RGBE"
  while (!empty_line()) {
  }
  empty_line();  // "-Y height +X width"
  if (width < 8 || width >= 32768) return in.left() / 4 >= width * height;
  for (uint64_t row = 0; row < height; ++row) {
    if (in.left() < 4) return false;
    const uint8_t c1 = in.get8(), c2 = in.get8(), high = in.get8(), low = in.get8();
    // A line that does not start as a run-length line makes stb_image read
    // the whole picture flat from here, after this first pixel.
    if (c1 != 2 || c2 != 2 || (high & 0x80)) return in.left() / 4 >= width * height - 1;
    if ((uint64_t(high) << 8 | low) != width) return true;  // refused by stb_image at once
    for (int component = 0; component < 4; ++component) {
      for (uint64_t x = 0; x < width;) {
        if (in.at_end()) return false;
        uint64_t count = in.get8();
        const bool run = count > 128;
        if (run) count -= 128;
        if (count == 0) return false;
        if (count > width - x) return true;  // refused by stb_image at once
        if (in.left() < (run ? 1 : count)) return false;
        in.skip(run ? 1 : count);
        x += count;
      }
    }
  }
  return true;
}

// A GIF's codes, as stb_image walks them for its first picture, call for no
// more work than twice its pixels and a little: each code writes the whole
// chain of codes it stands for, also once the picture is full, so a file of
// a megabyte of codes that each stand for a chain of thousands held
// stb_image for seconds on a picture of one pixel. The file is read as
// stb_image reads it up to the first picture's codes, and the codes are
// decoded into chain lengths only.
bool gif_work_bounded(const uint8_t* bytes, size_t size, uint64_t width, uint64_t height) {
  const uint64_t limit = 2 * width * height + (1u << 20);
  StbReader in{bytes, size};
  in.pos = 10;
  const unsigned flags = in.get8();
  in.skip(2);  // background index, aspect ratio
  if (flags & 0x80) in.skip(3 * (2u << (flags & 7)));
  for (;;) {
    const uint8_t tag = in.get8();
    if (tag == 0x21) {  // an extension
      if (in.get8() == 0xF9) {
        const uint8_t length = in.get8();
        if (length != 4) {
          in.skip(length);
          continue;
        }
        in.skip(4);
      }
      while (const uint8_t length = in.get8()) in.skip(length);
    } else if (tag == 0x2C) {  // the picture
      in.skip(8);
      const unsigned localFlags = in.get8();
      if (localFlags & 0x80) in.skip(3 * (2u << (localFlags & 7)));
      break;
    } else {
      return true;  // no picture: stb_image stops here
    }
  }
  const unsigned minimumSize = in.get8();
  if (minimumSize > 12) return true;
  const int clear = 1 << minimumSize;
  static constexpr int MAX_CODES = 8192;
  std::vector<uint32_t> chain(MAX_CODES, 1);  // codes each stands for
  int codeSize = int(minimumSize) + 1, codeMask = (1 << codeSize) - 1;
  int available = clear + 2, oldCode = -1;
  bool first = true;
  uint32_t bits = 0;
  int validBits = 0;
  unsigned blockLeft = 0;
  uint64_t work = 0;
  for (;;) {
    if (validBits < codeSize) {
      if (blockLeft == 0) {
        blockLeft = in.get8();
        if (blockLeft == 0) return true;
      }
      --blockLeft;
      bits |= uint32_t(in.get8()) << validBits;
      validBits += 8;
      continue;
    }
    const int code = int(bits & uint32_t(codeMask));
    bits >>= codeSize;
    validBits -= codeSize;
    if (code == clear) {
      codeSize = int(minimumSize) + 1;
      codeMask = (1 << codeSize) - 1;
      available = clear + 2;
      oldCode = -1;
      first = false;
      continue;
    }
    if (code == clear + 1 || code > available || first) return true;  // the end, or refused
    if (oldCode >= 0) {
      if (++available > MAX_CODES) return true;  // refused
      chain[size_t(available - 1)] = chain[size_t(oldCode)] + 1;
    } else if (code == available) {
      return true;  // refused
    }
    work += chain[size_t(code)];
    if (work > limit) return false;
    if ((available & codeMask) == 0 && available <= 0x0FFF) {
      ++codeSize;
      codeMask = (1 << codeSize) - 1;
    }
    oldCode = code;
  }
}

// A PSD file with an alpha channel has its colours taken off a white matte
// by stb_image: each colour c of a pixel with alpha a (neither 0 nor 255)
// becomes (c - 255) / (a / 255) + 255, converted to a byte. A colour below
// the matte (c < 255 - a, which no picture laid on white has) gives a value
// below 0, whose conversion to a byte is undefined; such a file is not
// decoded. The file is read as stb_image reads it (8-bit output: a 16-bit
// sample's high byte) into the smallest colour of each pixel, then its alpha
// is checked against it.
bool psd_colours_on_matte(const uint8_t* bytes, size_t size, uint64_t width, uint64_t height) {
  StbReader in{bytes, size};
  in.pos = 4;  // "8BPS"
  if (in.get16be() != 1) return true;  // refused by stb_image
  in.skip(6);
  const unsigned channels = in.get16be();
  in.skip(8);  // the height and width, as stbi_info gave them
  const unsigned depth = in.get16be();
  if (channels < 4 || channels > 16 || (depth != 8 && depth != 16) || in.get16be() != 3) return true;
  for (int section = 0; section < 3; ++section) {  // mode data, image resources, reserved data
    const uint32_t length = in.get32be();
    if (length > uint32_t(INT32_MAX)) in.skip(in.left());  // a negative length: to the end
    in.skip(length);
  }
  const unsigned compression = in.get16be();
  if (compression > 1) return true;
  const size_t pixels = size_t(width * height);
  if (compression == 1) in.skip(size_t(height) * channels * 2);  // the row lengths
  std::vector<uint8_t> lowest(pixels, 255);
  for (int channel = 0; channel < 4; ++channel) {
    // Each sample of the channel in turn: into `lowest` for a colour, checked
    // for the alpha. False when a colour is below the matte.
    auto take = [&](size_t i, uint8_t sample) {
      if (channel < 3) {
        lowest[i] = std::min(lowest[i], sample);
        return true;
      }
      return sample == 0 || sample == 255 || lowest[i] + sample >= 255;
    };
    if (compression == 0) {
      for (size_t i = 0; i < pixels; ++i) {
        const uint8_t sample = depth == 16 ? uint8_t(in.get16be() >> 8) : in.get8();
        if (!take(i, sample)) return false;
      }
      continue;
    }
    // PackBits, as stb_image decodes it: n < 128 copies n + 1 bytes, n > 128
    // repeats the next byte 257 - n times, 128 does nothing.
    for (size_t i = 0; i < pixels;) {
      const unsigned n = in.get8();
      if (n == 128) continue;
      const size_t count = n < 128 ? n + 1 : 257 - n;
      if (count > pixels - i) return true;  // refused by stb_image
      const uint8_t repeated = n > 128 ? in.get8() : 0;
      for (size_t end = i + count; i < end; ++i) {
        if (!take(i, n < 128 ? in.get8() : repeated)) return false;
      }
    }
  }
  return true;
}

// Whether stb_image may decode the file that it has found to be a picture of
// that size: the formats whose structure alone could hold it for long, and
// the one whose colours it could turn into undefined values, are checked
// first. The tests of the first bytes are stb_image's own, and no two
// formats share them.
bool stb_may_decode(const uint8_t* bytes, size_t size, uint64_t width, uint64_t height) {
  if (starts_with(bytes, size, "#?RADIANCE\n") || starts_with(bytes, size, "#?RGBE\n"))
    return hdr_complete(bytes, size, width, height);
  if (starts_with(bytes, size, "GIF87a") || starts_with(bytes, size, "GIF89a"))
    return gif_work_bounded(bytes, size, width, height);
  if (starts_with(bytes, size, "8BPS")) return psd_colours_on_matte(bytes, size, width, height);
  return true;
}

// ---- BMP, GIF, PSD, PIC, PNM, HDR, TGA ----

// stb_image gives four channels, except for a PNM: its conversion of a
// 16-bit PNM to four channels read the samples from beyond their buffer, so a
// PNM comes in its own channels (grey, or RGB) and the wrapper makes ARGB. A
// 16-bit one is read as it is stored and each sample's first byte (the high
// one) kept: stb_image's own reduction to 8 bits kept the low one. (Asked for
// their own channels, other formats are no safer: a PIC file whose pixels fail
// is converted by stb_image after it has freed them.)
bool decode_stb(const uint8_t* bytes, size_t size, int& width, int& height, PixelBuffer& argb) {
  if (size > size_t(INT32_MAX)) return false;
  const bool pnm = starts_with(bytes, size, "P5") || starts_with(bytes, size, "P6");
  const int sampleBytes = pnm ? pnm_sample_bytes(bytes, size) : 1;
  if (sampleBytes == 0) return false;
  int channels = 0;
  if (!stbi_info_from_memory(bytes, int(size), &width, &height, &channels) ||
      !size_allowed(uint64_t(width), uint64_t(height)) ||
      !stb_may_decode(bytes, size, uint64_t(width), uint64_t(height))) {
    return false;
  }
  const int asked = pnm ? 0 : 4;
  stbi_uc* pixels = sampleBytes == 2 ? reinterpret_cast<stbi_uc*>(stbi_load_16_from_memory(
                                           bytes, int(size), &width, &height, &channels, asked))
                                     : stbi_load_from_memory(bytes, int(size), &width, &height, &channels, asked);
  if (!pixels) return false;
  if (asked != 0) channels = asked;
  bool ok = size_allowed(uint64_t(width), uint64_t(height)) && channels >= 1 && channels <= 4;
  if (ok) {
    const size_t count = size_t(width) * size_t(height);
    if (sampleBytes == 2) {
      for (size_t i = 0; i < count * size_t(channels); ++i) pixels[i] = pixels[2 * i];
    }
    argb.resize(count);
    bytes_to_argb(pixels, channels, count, argb.data());
  }
  stbi_image_free(pixels);
  return ok;
}

}  // namespace

// ---- Choice by the first bytes ----

bool decode_picture(const uint8_t* bytes, size_t size, int& width, int& height, PixelBuffer& argb) {
  static const uint8_t PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) {
    return decode_jpeg(bytes, size, width, height, argb);
  }
  if (size >= 8 && std::memcmp(bytes, PNG_SIGNATURE, 8) == 0) {
    return decode_png(bytes, size, width, height, argb);
  }
  // Every other format, BMP among them, by stb_image's own tests.
  return decode_stb(bytes, size, width, height, argb);
}
