// Picture file decoders, chosen by the file's first bytes: JPEG (FF D8) by
// TurboJPEG, PNG (its signature) by LodePNG, and every other format (BMP,
// GIF, PSD, PIC, PNM, HDR, TGA, each told by stb_image's own test of its
// first bytes) by stb_image. All give 32-bit ARGB words.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/picture.h"

// No picture has more pixels than this (8192 x 8192): a decoder refuses a
// larger one from its header, before anything is allocated for the pixels,
// and img_new does not make one. The fuzzing build's decoders run many times
// slower than the game's (every branch counted and checked), so that a file
// of a few bytes claiming tens of millions of pixels (a TGA cut short after
// its header) would take seconds there by its pixel count alone: there the
// limit is 2048 x 2048.
#ifdef QUORL6_FUZZING
constexpr uint64_t MAX_PICTURE_PIXELS = 1ull << 22;
#else
constexpr uint64_t MAX_PICTURE_PIXELS = 1ull << 26;
#endif

// Decodes a whole picture file held in memory into row-major ARGB pixels;
// false (and the outputs unspecified) when the bytes cannot be decoded. The
// pixels are sized without being cleared and then written whole.
bool decode_picture(const uint8_t* bytes, size_t size, int& width, int& height, PixelBuffer& argb);
