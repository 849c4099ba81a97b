// Damaged and unusual picture files in place of a stage picture: each one
// loads as its right pixels or img_load gives -1, with no error raised, no
// read outside a buffer (the sanitizer build) and no run that its structure
// alone makes long (a hang fails the test by its time limit).
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/err.h"
#include "platform/gfx.h"
#include "platform/picture.h"
#include "tests/support/platform_fixture.h"

using PictureTest = PlatformTest;

namespace {

using Bytes = std::string;

Bytes operator""_b(const char* text, std::size_t size) { return Bytes(text, size); }

// A picture of that size with a gradient in every channel, as JPEG.
Bytes jpeg(int width, int height, bool progressive) {
  std::vector<unsigned char> rgb;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int channel = 0; channel < 3; ++channel) rgb.push_back((unsigned char)(x * 5 + y * 3 + channel * 80));
  tjhandle tj = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  tjCompress2(tj, rgb.data(), width, 0, height, TJPF_RGB, &out, &size, TJSAMP_420, 90,
              progressive ? TJFLAG_PROGRESSIVE : 0);
  Bytes bytes(reinterpret_cast<char*>(out), size);
  tjFree(out);
  tjDestroy(tj);
  return bytes;
}

// The JPEG with `count` more scans before its end, each a run of empty
// blocks over the first component's AC coefficients: cheap to store, a whole
// pass over the picture to decode, and no change to the pixels.
Bytes with_scans(Bytes file, int count, int width, int height) {
  // An AC table whose one code (a single 0 bit) is the longest run of empty blocks.
  Bytes extra = "\xFF\xC4\x00\x14\x13\x01"_b + Bytes(15, '\0') + "\xE0"_b;
  // Each code and its fourteen 1 bits stand for 32767 blocks; 1 bits fill
  // the last byte, and a 0 byte follows each 0xFF.
  std::string bits;
  const long blocks = long((width + 15) / 16 * 2) * ((height + 15) / 16 * 2);
  for (long covered = 0; covered < blocks; covered += 32767) bits += "0" + std::string(14, '1');
  while (bits.size() % 8 != 0) bits += '1';
  Bytes data;
  for (std::size_t i = 0; i < bits.size(); i += 8) {
    data += char(std::stoi(bits.substr(i, 8), nullptr, 2));
    if (data.back() == '\xFF') data += '\0';
  }
  for (int i = 0; i < count; ++i) extra += "\xFF\xDA\x00\x08\x01\x01\x03\x01\x3F\x00"_b + data;
  file.insert(file.size() - 2, extra);
  return file;
}

// LZW codes of the given sizes, packed from the low bit up in sub-blocks.
Bytes gif_blocks(const std::vector<std::pair<int, int>>& codes) {
  Bytes data;
  uint32_t bits = 0;
  int count = 0;
  for (auto [code, size] : codes) {
    bits |= uint32_t(code) << count;
    for (count += size; count >= 8; count -= 8, bits >>= 8) data += char(bits & 255);
  }
  if (count > 0) data += char(bits & 255);
  Bytes blocks;
  for (std::size_t i = 0; i < data.size(); i += 255) {
    const Bytes part = data.substr(i, 255);
    blocks += char(part.size()) + part;
  }
  return blocks + '\0';
}

// A GIF of that size with a red and a blue colour, the codes' minimum size 2.
Bytes gif(int width, int height, const std::vector<std::pair<int, int>>& codes) {
  return "GIF89a"_b + char(width) + '\0' + char(height) + '\0' + "\x80\x00\x00"_b + "\xFF\x00\x00\x00\x00\xFF"_b +
         "\x2C\0\0\0\0"_b + char(width) + '\0' + char(height) + '\0' + '\0' + '\x02' + gif_blocks(codes) + ';';
}

// A one-pixel GIF whose codes each stand for a chain of thousands of codes:
// the dictionary is built up one code at a time, then its longest chain is
// named again and again, then the dictionary is cleared and built again.
Bytes gif_of_long_chains(int rounds) {
  std::vector<std::pair<int, int>> codes;
  int size = 3;
  for (int round = 0; round < rounds; ++round) {
    codes.push_back({4, size});
    size = 3;
    codes.push_back({0, size});
    for (int available = 6; available <= 0x0FFF;) {
      codes.push_back({available, size});
      if ((++available & ((1 << size) - 1)) == 0 && available <= 0x0FFF) ++size;
    }
    for (int available = 4096; available < 8190; ++available) codes.push_back({4095, size});
  }
  codes.push_back({5, size});
  return gif(1, 1, codes);
}

const Bytes HDR_HEADER = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n"_b;
// RGBE pixels of 1.0 (white once made 8-bit) and 0 (black).
const Bytes HDR_WHITE = "\x80\x80\x80\x81"_b, HDR_BLACK = "\0\0\0\0"_b;

// An uncompressed 24-bit TGA, 2 x 2, bottom row first: blue, green, then red, white.
const Bytes TGA_2X2 = "\0\0\x02\0\0\0\0\0\0\0\0\0\x02\0\x02\0\x18\0"_b +
                      "\xFF\0\0\0\xFF\0"_b + "\0\0\xFF\xFF\xFF\xFF"_b;

// A PSD of 2 x 1 pixels in four 8-bit channels (red, green, blue, alpha),
// stored flat (`planes`: each channel's two samples) or run-length coded
// (`planes`: each channel's runs, after a table of row lengths).
Bytes psd(bool runLength, const Bytes& planes) {
  return "8BPS\0\x01"_b + Bytes(6, '\0') + "\0\x04\0\0\0\x01\0\0\0\x02\0\x08\0\x03"_b + Bytes(12, '\0') +
         (runLength ? "\0\x01"_b + Bytes(8, '\0') : "\0\0"_b) + planes;
}

struct Case {
  const char* what;
  Bytes file;
  int width;                     // 0: the file does not load
  std::vector<uint32_t> pixels;  // row-major ARGB, when it loads
};

}  // namespace

TEST_F(PictureTest, DamagedFilesLoadRightOrNotAtAll) {
  // A JPEG's extra scans leave its pixels as they were.
  const Bytes baseJpeg = jpeg(16, 16, true);
  WriteFile("base.jpg", baseJpeg);
  const PictureHandle base = img_load("base.jpg");
  ASSERT_LT(base, -1);
  const std::vector<uint32_t> basePixels(gfx_picture(base)->pixels.begin(), gfx_picture(base)->pixels.end());
  const Case cases[] = {
      // stb_image's own conversion to four channels read these from outside its buffer.
      {"16-bit PNM, 2000 x 2000, cut short", "P5\n2000 2000\n65535\n"_b + Bytes(200, '\x7F'), 0, {}},
      {"16-bit PNM, whole", "P6\n2 1\n65535\n\x12\x34\x56\x78\x9A\xBC\xFF\xFF\0\0\x80\x00"_b, 2,
       {0xFF12569Au, 0xFFFF0080u}},
      {"16-bit grey PNM, whole", "P5 2 1 # a comment\n65535\n\xAB\xCD\x01\x02"_b, 2, {0xFFABABABu, 0xFF010101u}},
      {"8-bit PNM, one byte short", "P5 2 1 255\n\x10"_b, 0, {}},
      // A count of 0 in a run-length line was a run of nothing, read for ever.
      {"Radiance run-length lines cut short", HDR_HEADER + "-Y 1080 +X 1920\n\x02\x02\x07\x80"_b + Bytes(40, '\x80'), 0,
       {}},
      {"Radiance run-length line with a count of 0",
       HDR_HEADER + "-Y 1 +X 8\n\x02\x02\x00\x08"_b + "\x88\x80\x88\x80\x00"_b + Bytes(20, '\x88'), 0, {}},
      {"Radiance run-length line, whole",
       HDR_HEADER + "-Y 1 +X 8\n\x02\x02\x00\x08"_b + "\x84\x80\x84\x00"_b + "\x84\x80\x84\x00"_b +
           "\x84\x80\x84\x00"_b + "\x84\x81\x84\x00"_b,
       8, {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u}},
      {"Radiance flat pixels, whole", HDR_HEADER + "-Y 1 +X 2\n"_b + HDR_WHITE + HDR_BLACK, 2,
       {0xFFFFFFFFu, 0xFF000000u}},
      {"Radiance flat pixels cut short", HDR_HEADER + "-Y 1 +X 2\n"_b + HDR_WHITE + "\0\0"_b, 0, {}},
      // Every scan is one more pass over the whole picture.
      {"progressive JPEG, 100 more scans", with_scans(baseJpeg, 100, 16, 16), 16, basePixels},
      {"progressive JPEG, 500 more scans", with_scans(baseJpeg, 500, 16, 16), 0, {}},
      {"progressive JPEG of 4096 x 2560, 420 more scans", with_scans(jpeg(4096, 2560, true), 420, 4096, 2560), 0, {}},
      {"JPEG behind a fill byte (stb_image decodes no JPEG)", "\xFF"_b + jpeg(8, 8, false), 0, {}},
      // Each code wrote its whole chain, even once the picture was full.
      {"GIF of one pixel, its codes chains of thousands", gif_of_long_chains(1), 0, {}},
      {"GIF, whole", gif(2, 2, {{4, 3}, {0, 3}, {1, 3}, {1, 3}, {0, 4}, {5, 4}}), 2,
       {0xFFFF0000u, 0xFF0000FFu, 0xFF0000FFu, 0xFFFF0000u}},
      // Asked for its own channels, stb_image converted a PIC it had freed.
      {"PIC whose pixels end early",
       "\x53\x80\xF6\x34"_b + Bytes(84, '\0') + "PICT\0\x01\x08\x01"_b + Bytes(8, '\0') + "\0\x08\0\xE0\x10\x20\x30"_b, 0, {}},
      {"PIC, whole", "\x53\x80\xF6\x34"_b + Bytes(84, '\0') + "PICT\0\x01\0\x01"_b + Bytes(8, '\0') + "\0\x08\0\xE0\x10\x20\x30"_b,
       1, {0xFF102030u}},
      // A colour below its white matte came out of stb_image's matte removal
      // as a value below 0, which has no byte.
      {"PSD with alpha, flat", psd(false, "\x10\xFF\x20\xFF\x30\xFF\xFF\x80"_b), 2, {0xFF102030u, 0x80FFFFFFu}},
      {"PSD with alpha, run-length coded", psd(true, "\x01\x10\xFF\x01\x20\xFF\x01\x30\xFF\x01\xFF\x80"_b), 2,
       {0xFF102030u, 0x80FFFFFFu}},
      {"PSD, a colour below the matte", psd(false, "\x10\x00\x20\xFF\x30\xFF\xFF\x80"_b), 0, {}},
      {"PSD, run-length coded, colours below the matte", psd(true, "\xFF\x00\xFF\x00\xFF\x00\x01\xFF\x80"_b), 0,
       {}},
      {"TGA, whole", TGA_2X2, 2, {0xFFFF0000u, 0xFFFFFFFFu, 0xFF0000FFu, 0xFF00FF00u}},
      // The row that is missing reads as 0, not as whatever the memory held.
      {"TGA, its top row missing", TGA_2X2.substr(0, TGA_2X2.size() - 6), 2,
       {0xFF000000u, 0xFF000000u, 0xFF0000FFu, 0xFF00FF00u}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile("Data/sky2.jpg", c.file);
    const PictureHandle p = img_load("Data\\sky2.jpg");
    if (c.width == 0) {
      EXPECT_EQ(-1, p);
      continue;
    }
    ASSERT_LT(p, -1);
    const Picture& picture = *gfx_picture(p);
    EXPECT_EQ(c.width, picture.width);
    EXPECT_EQ(c.pixels, std::vector<uint32_t>(picture.pixels.begin(), picture.pixels.end()));
    img_free(p);
  }
  EXPECT_TRUE(err_history().empty());
}
