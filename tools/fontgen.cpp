// Build-time tool: writes the built-in 8 x 16 font (all 256 codes of the IBM
// PC character set, code page 437) as a C++ header. The glyphs come from the
// system's PSF console fonts (uncompressed, given on the command line in order
// of preference), found through each font's Unicode table; code 0 is blank.
//
//   fontgen OUTPUT.h FONT.psf [MORE.psf ...]
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

// Code page 437: the Unicode character of every code.
static const uint16_t CP437[256] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640,
    0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191, 0x2193,
    0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026,
    0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033,
    0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, 0x0040,
    0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047, 0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D,
    0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A,
    0x005B, 0x005C, 0x005D, 0x005E, 0x005F, 0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074,
    0x0075, 0x0076, 0x0077, 0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, 0x00C7, 0x00FC,
    0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4,
    0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF,
    0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561,
    0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C,
    0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584,
    0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398,
    0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7,
    0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Close shapes some fonts carry in place of code page 437's own character.
static uint16_t alternative(uint16_t unicode) {
  switch (unicode) {
    case 0x25BA: return 0x25B6;  // right-pointing pointer / triangle
    case 0x25C4: return 0x25C0;  // left-pointing pointer / triangle
    case 0x00A0: return 0x0020;  // no-break space
    default: return 0;
  }
}

struct PsfFont {
  std::vector<uint8_t> glyphs;           // 16 bytes a glyph
  std::map<uint16_t, size_t> byUnicode;  // Unicode character -> glyph number
};

// Reads a PSF1 font of 8 x 16 glyphs with a Unicode table.
static bool read_psf(const std::string& path, PsfFont& font) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (b.size() < 4 || b[0] != 0x36 || b[1] != 0x04 || b[3] != 16 || !(b[2] & 0x02)) return false;
  size_t count = (b[2] & 0x01) ? 512 : 256;
  size_t tableAt = 4 + count * 16;
  if (b.size() < tableAt) return false;
  font.glyphs.assign(b.begin() + 4, b.begin() + long(tableAt));
  size_t glyph = 0;
  bool inSequence = false;  // after 0xFFFE: combining sequences, skipped
  for (size_t i = tableAt; i + 1 < b.size() && glyph < count; i += 2) {
    uint16_t u = uint16_t(b[i] | (b[i + 1] << 8));
    if (u == 0xFFFF) {
      ++glyph;
      inSequence = false;
    } else if (u == 0xFFFE) {
      inSequence = true;
    } else if (!inSequence) {
      font.byUnicode.emplace(u, glyph);
    }
  }
  return true;
}

static const uint8_t* find_glyph(const std::vector<PsfFont>& fonts, uint16_t unicode) {
  for (const PsfFont& f : fonts) {
    auto it = f.byUnicode.find(unicode);
    if (it != f.byUnicode.end()) return &f.glyphs[it->second * 16];
  }
  return nullptr;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: fontgen OUTPUT.h FONT.psf [MORE.psf ...]\n");
    return 2;
  }
  std::vector<PsfFont> fonts(size_t(argc - 2));
  for (int i = 2; i < argc; ++i) {
    if (!read_psf(argv[i], fonts[size_t(i - 2)])) {
      std::fprintf(stderr, "fontgen: %s is not an 8 x 16 PSF1 font with a Unicode table\n", argv[i]);
      return 1;
    }
  }
  std::string out =
      "// Generated at build time by tools/fontgen.cpp from the system's console fonts.\n"
      "#pragma once\n#include <cstdint>\n\n"
      "// The 16 rows of each code's glyph, bit 7 the leftmost pixel.\n"
      "static const uint8_t FONT_8X16[256][16] = {\n";
  for (int code = 0; code < 256; ++code) {
    static const uint8_t BLANK[16] = {};
    const uint8_t* g = code == 0 ? BLANK : find_glyph(fonts, CP437[code]);
    if (!g && alternative(CP437[code])) g = find_glyph(fonts, alternative(CP437[code]));
    if (!g) {
      std::fprintf(stderr, "fontgen: no glyph for code %d (U+%04X)\n", code, CP437[code]);
      return 1;
    }
    out += "    {";
    for (int r = 0; r < 16; ++r) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02X%s", g[r], r < 15 ? ", " : "");
      out += hex;
    }
    out += "},\n";
  }
  out += "};\n";
  std::ofstream(argv[1], std::ios::binary) << out;
  return 0;
}
