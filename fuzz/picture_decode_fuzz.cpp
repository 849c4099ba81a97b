// Fuzzes the picture decoders (JPEG, PNG, BMP and the rest, chosen by the
// first bytes) on arbitrary file bytes: a decoded picture has a size of at
// least one pixel and exactly one ARGB word per pixel.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/decode/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  int width = 0, height = 0;
  PixelBuffer argb;
  if (decode_picture(data, size, width, height, argb)) {
    if (width < 1 || height < 1 || argb.size() != std::size_t(width) * std::size_t(height)) std::abort();
  }
  return 0;
}
