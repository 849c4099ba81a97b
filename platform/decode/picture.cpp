// Picture decoders: one thin wrapper per library, and the choice among them by
// the file's first bytes.
#include "platform/decode/picture.h"
#include <lodepng.h>
#include <stb/stb_image.h>
#include <turbojpeg.h>
#include <cstring>

// Pictures larger than this many pixels (8192 x 8192) are refused rather
// than risked; the size is checked from the header, before anything is
// allocated for the pixels.
static constexpr uint64_t MAX_PIXELS = 1ull << 26;

// RGBA bytes (as LodePNG and stb_image give them) into ARGB words.
static void rgba_to_argb(const uint8_t* rgba, size_t count, uint32_t* argb) {
  for (size_t i = 0; i < count; ++i, rgba += 4) {
    argb[i] = (uint32_t(rgba[3]) << 24) | (uint32_t(rgba[0]) << 16) | (uint32_t(rgba[1]) << 8) | rgba[2];
  }
}

// ---- JPEG ----

// TJPF_BGRA is the byte order of a little-endian ARGB word, so TurboJPEG
// writes straight into the picture's pixels with alpha 255.
static bool decode_jpeg(const uint8_t* bytes, size_t size, int& width, int& height, PixelBuffer& argb) {
  tjhandle tj = tjInitDecompress();
  if (!tj) return false;
  int subsampling = 0, colourspace = 0;
  bool ok = tjDecompressHeader3(tj, bytes, (unsigned long)size, &width, &height, &subsampling,
                                &colourspace) == 0 &&
            width > 0 && height > 0 && uint64_t(width) * uint64_t(height) <= MAX_PIXELS;
  if (ok) {
    argb.resize(size_t(width) * size_t(height));
    ok = tjDecompress2(tj, bytes, (unsigned long)size, reinterpret_cast<unsigned char*>(argb.data()),
                       width, width * 4, height, TJPF_BGRA, 0) == 0;
  }
  tjDestroy(tj);
  return ok;
}

// ---- PNG ----

static bool decode_png(const uint8_t* bytes, size_t size, int& width, int& height, PixelBuffer& argb) {
  std::vector<unsigned char> rgba;
  unsigned w = 0, h = 0;
  LodePNGState state;
  lodepng_state_init(&state);
  bool sized = lodepng_inspect(&w, &h, &state, bytes, size) == 0 && uint64_t(w) * h <= MAX_PIXELS;
  lodepng_state_cleanup(&state);
  if (!sized) return false;
  if (lodepng::decode(rgba, w, h, bytes, size, LCT_RGBA, 8) != 0) return false;
  if (w == 0 || h == 0 || uint64_t(w) * h > MAX_PIXELS) return false;
  width = int(w);
  height = int(h);
  argb.resize(size_t(w) * h);
  rgba_to_argb(rgba.data(), argb.size(), argb.data());
  return true;
}

// ---- BMP and everything else ----

static bool decode_stb(const uint8_t* bytes, size_t size, int& width, int& height, PixelBuffer& argb) {
  if (size > size_t(INT32_MAX)) return false;
  int channels = 0;
  if (!stbi_info_from_memory(bytes, int(size), &width, &height, &channels) || width <= 0 || height <= 0 ||
      uint64_t(width) * uint64_t(height) > MAX_PIXELS) {
    return false;
  }
  stbi_uc* rgba = stbi_load_from_memory(bytes, int(size), &width, &height, &channels, 4);
  if (!rgba) return false;
  bool ok = width > 0 && height > 0 && uint64_t(width) * uint64_t(height) <= MAX_PIXELS;
  if (ok) {
    argb.resize(size_t(width) * size_t(height));
    rgba_to_argb(rgba, argb.size(), argb.data());
  }
  stbi_image_free(rgba);
  return ok;
}

// ---- Choice by the first bytes ----

bool decode_picture(const uint8_t* bytes, size_t size, int& width, int& height, PixelBuffer& argb) {
  static const uint8_t PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) {
    return decode_jpeg(bytes, size, width, height, argb);
  }
  if (size >= 8 && std::memcmp(bytes, PNG_SIGNATURE, 8) == 0) {
    return decode_png(bytes, size, width, height, argb);
  }
  // BMP ("BM" and the file size in the header) and every other format.
  return decode_stb(bytes, size, width, height, argb);
}
