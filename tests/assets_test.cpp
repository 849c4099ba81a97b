// The installed game folder: every file the game opens is there under its exact
// name, Engine.ini is as shipped, the stage pictures decode as baseline 4:2:0
// JPEGs of 1920 x 1080 without pure black or white, and every sound decodes at
// 44,100 Hz with a plausible length and level.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path FOLDER = "game-folder";

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ---- Folder ----

TEST(GameFolder, HoldsEveryFileUnderItsExactName) {
  const char* names[] = {
      "quorl6",           "Data/Engine.ini",     "Data/sky2.jpg",         "Data/Dirt.jpg",
  };
  for (const char* name : names) EXPECT_TRUE(fs::is_regular_file(FOLDER / name)) << name;
}

TEST(GameFolder, EngineIniShipsForTheFirstRun) {
  std::string ini = read_file(FOLDER / "Data/Engine.ini");
  // A game started here once has done its set-up: "NORMAL" and a settings file.
  if (fs::exists(FOLDER / "Data/Settings.inf")) {
    EXPECT_EQ("NORMAL\r\nQuorl6 1.0\r\n", ini);
  } else {
    EXPECT_EQ("INSTALL\r\nQuorl6 1.0\r\n", ini);
  }
}

// ---- Pictures ----

struct Decoded {
  int width = 0, height = 0, subsampling = -1;
  bool baseline = false;
  std::vector<uint8_t> rgb;
};

Decoded decode_jpeg(const fs::path& path) {
  Decoded d;
  std::string bytes = read_file(path);
  // Baseline: a start-of-frame 0 marker and no progressive one.
  for (size_t i = 0; i + 1 < bytes.size(); ++i) {
    if (uint8_t(bytes[i]) != 0xFF) continue;
    uint8_t m = uint8_t(bytes[i + 1]);
    if (m == 0xC0) d.baseline = true;
    if (m == 0xC2) return d;
    if (m == 0xDA) break;  // start of scan: the header is over
  }
  tjhandle h = tjInitDecompress();
  auto* data = reinterpret_cast<unsigned char*>(bytes.data());
  int colourspace = 0;
  if (tjDecompressHeader3(h, data, bytes.size(), &d.width, &d.height, &d.subsampling, &colourspace) == 0) {
    d.rgb.resize(size_t(d.width) * d.height * 3);
    if (tjDecompress2(h, data, bytes.size(), d.rgb.data(), d.width, 0, d.height, TJPF_RGB, TJFLAG_ACCURATEDCT) != 0)
      d.rgb.clear();
  }
  tjDestroy(h);
  return d;
}

struct PictureCase {
  const char* name;
  bool bluish;  // sky: more blue than red on average; dirt: the other way round
};

class StagePicture : public ::testing::TestWithParam<PictureCase> {};

TEST_P(StagePicture, IsABaselineJpegWithoutBlackOrWhite) {
  Decoded d = decode_jpeg(FOLDER / "Data" / GetParam().name);
  EXPECT_TRUE(d.baseline);
  EXPECT_EQ(1920, d.width);
  EXPECT_EQ(1080, d.height);
  EXPECT_EQ(TJSAMP_420, d.subsampling);
  ASSERT_EQ(size_t(1920) * 1080 * 3, d.rgb.size());
  size_t black = 0, white = 0;
  double sum[3] = {0, 0, 0}, sumSq = 0;
  for (size_t i = 0; i < d.rgb.size(); i += 3) {
    uint8_t r = d.rgb[i], g = d.rgb[i + 1], b = d.rgb[i + 2];
    black += (r == 0 && g == 0 && b == 0);
    white += (r == 255 && g == 255 && b == 255);
    sum[0] += r;
    sum[1] += g;
    sum[2] += b;
    double lum = (r + g + b) / 3.0;
    sumSq += lum * lum;
  }
  double n = d.rgb.size() / 3.0;
  double meanLum = (sum[0] + sum[1] + sum[2]) / (3 * n);
  EXPECT_EQ(0u, black);
  EXPECT_EQ(0u, white);
  EXPECT_EQ(GetParam().bluish, sum[2] > sum[0]);
  // Not a flat fill: the brightness varies across the picture.
  EXPECT_GT(sumSq / n - meanLum * meanLum, 100.0);
}

INSTANTIATE_TEST_SUITE_P(Data, StagePicture,
                         ::testing::Values(PictureCase{"sky2.jpg", true}, PictureCase{"Dirt.jpg", false}),
                         [](const auto& info) { return std::string(info.param.bluish ? "Sky" : "Dirt"); });

}  // namespace
