// Picture file decoders, chosen by the file's first bytes: JPEG (FF D8) by
// TurboJPEG, PNG (its signature) by LodePNG, BMP ("BM" and the file's size in
// the header) and everything else by stb_image. All give 32-bit ARGB words.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/picture.h"

// Decodes a whole picture file held in memory into row-major ARGB pixels;
// false (and the outputs unspecified) when the bytes cannot be decoded. The
// pixels are sized without being cleared and then written whole.
bool decode_picture(const uint8_t* bytes, size_t size, int& width, int& height, PixelBuffer& argb);
