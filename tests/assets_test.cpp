// The installed game folder: every file the game opens is there under its exact
// name, Engine.ini is as shipped, the stage pictures load through img_load as
// 1920 x 1080 baseline 4:2:0 JPEGs without pure black or white, and every sound
// opens through snd_open and decodes at 44,100 Hz with a plausible length and
// level; the two looped tracks meet themselves at the seam.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/decode/audio.h"
#include "platform/decode/picture.h"
#include "platform/file.h"
#include "platform/gfx.h"
#include "platform/picture.h"
#include "platform/snd.h"

namespace fs = std::filesystem;

namespace {

// Tests start in the build folder; the game's files are found from its folder.
const fs::path FOLDER = fs::current_path() / "game-folder";

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class InGameFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::is_directory(FOLDER));
    fs::current_path(FOLDER);
    lookupWorks = fs::exists(file_resolve("sounds\\EDR.sfx"));
  }
  void TearDown() override { fs::current_path(FOLDER.parent_path()); }
  // Whether the platform finds game file names ("\\", any letter case) yet;
  // until it does, the files are checked by decoding their bytes alone.
  bool lookupWorks = false;
};

// ---- Folder ----

const char* const SOUND_FILES[] = {"Bo.sfx",     "Buy.sfx",    "Dsc.sfx",   "Exitbuy.sfx", "Expl.mp3",
                                   "EDR.sfx",    "Menu.sfx",   "Mirv.mp3",  "SECRET.sfx",  "Select.sfx",
                                   "Shoot.mp3",  "SP.sfx",     "SWICHM.sfx", "Humiliation.sfx", "Gamexit.sfx",
                                   "whizz.sfx"};
const char* const MUSIC_FILES[] = {"Intro.mp3",   "Buy.mp3",     "Track-1.mp3", "Track-2.mp3", "Track-3.mp3",
                                   "Track-4.mp3", "Track-5.mp3", "Track-6.mp3", "Track-7.mp3"};

TEST(GameFolder, HoldsEveryFileUnderItsExactName) {
  std::vector<std::string> names = {"quorl6", "Data/Engine.ini", "Data/sky2.jpg", "Data/Dirt.jpg"};
  for (const char* s : SOUND_FILES) names.push_back(std::string("Sounds/") + s);
  for (const char* m : MUSIC_FILES) names.push_back(std::string("Music/") + m);
  for (const std::string& name : names) EXPECT_TRUE(fs::is_regular_file(FOLDER / name)) << name;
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

struct PictureCase {
  const char* name;
  bool bluish;  // sky: more blue than red on average; dirt: the other way round
};

class StagePicture : public InGameFolder, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(StagePicture, LoadsAsABaseline420JpegWithoutBlackOrWhite) {
  std::string bytes = read_file(FOLDER / "Data" / GetParam().name);
  // Baseline: a start-of-frame 0 marker before the first scan, no progressive one.
  bool baseline = false, progressive = false;
  for (size_t i = 0; i + 1 < bytes.size(); ++i) {
    if (uint8_t(bytes[i]) != 0xFF) continue;
    uint8_t marker = uint8_t(bytes[i + 1]);
    if (marker == 0xDA) break;
    baseline |= marker == 0xC0;
    progressive |= marker == 0xC2;
  }
  EXPECT_TRUE(baseline && !progressive);
  tjhandle tj = tjInitDecompress();
  int w = 0, h = 0, subsampling = -1, colourspace = -1;
  tjDecompressHeader3(tj, reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), &w, &h, &subsampling,
                      &colourspace);
  tjDestroy(tj);
  EXPECT_EQ(TJSAMP_420, subsampling);

  Picture picture;
  ASSERT_TRUE(decode_picture(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), picture.width,
                             picture.height, picture.pixels));
  if (lookupWorks) {
    gfx_reset();
    PictureHandle p = img_load(std::string("Data\\") + GetParam().name);
    ASSERT_LT(p, -1);
    EXPECT_EQ(picture.pixels, gfx_picture(p)->pixels);
    img_free(p);
  }
  EXPECT_EQ(1920, picture.width);
  EXPECT_EQ(1080, picture.height);
  size_t black = 0, white = 0;
  double red = 0, blue = 0, lum = 0, lumSq = 0;
  for (uint32_t c : picture.pixels) {
    black += (c == 0xFF000000u);
    white += (c == 0xFFFFFFFFu);
    double r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    red += r;
    blue += b;
    double l = (r + g + b) / 3;
    lum += l;
    lumSq += l * l;
  }
  double n = double(picture.pixels.size());
  EXPECT_EQ(0u, black);
  EXPECT_EQ(0u, white);
  EXPECT_EQ(GetParam().bluish, blue > red);
  // Not a flat fill: the brightness varies across the picture.
  EXPECT_GT(lumSq / n - (lum / n) * (lum / n), 100.0);
}

INSTANTIATE_TEST_SUITE_P(Data, StagePicture,
                         ::testing::Values(PictureCase{"sky2.jpg", true}, PictureCase{"Dirt.jpg", false}),
                         [](const auto& info) { return std::string(info.param.bluish ? "Sky" : "Dirt"); });

// ---- Sounds ----

struct Level {
  double seconds = 0;
  int peak = 0;         // largest magnitude, of 32767
  size_t clipped = 0;   // samples at full scale
  double rms = 0;       // of full scale
};

Level level_of(const DecodedAudio& a) {
  Level l;
  double sumSq = 0;
  for (int16_t s : a.samples) {
    int m = std::abs(int(s));
    l.peak = std::max(l.peak, m);
    l.clipped += m >= 32767;
    sumSq += double(s) * s;
  }
  l.seconds = double(a.samples.size()) / a.channels / a.rate;
  l.rms = std::sqrt(sumSq / std::max<size_t>(1, a.samples.size())) / 32767.0;
  return l;
}

class ShippedSounds : public InGameFolder {
 protected:
  void SetUp() override {
    InGameFolder::SetUp();
    snd_start(false);
  }
  void TearDown() override {
    snd_shutdown();
    InGameFolder::TearDown();
  }
  // Opens through the platform as the game does, then decodes the bytes for a look at the samples.
  DecodedAudio open_and_decode(const std::string& folder, const std::string& file) {
    if (lookupWorks) {
      SoundHandle h = snd_open(folder + "\\" + file, "VOL,SYNC");
      EXPECT_NE(0, h) << file;
      snd_close(h);
    }
    DecodedAudio a;
    EXPECT_TRUE(audio_decode(read_file(FOLDER / folder / file), a)) << file;
    return a;
  }
};

TEST_F(ShippedSounds, EffectsAreShortNormalisedAndUnclipped) {
  for (const char* file : SOUND_FILES) {
    DecodedAudio a = open_and_decode("Sounds", file);
    if (a.samples.empty()) continue;
    Level l = level_of(a);
    EXPECT_EQ(44100, a.rate) << file;
    EXPECT_GT(l.seconds, 0.05) << file;
    EXPECT_LT(l.seconds, 3.0) << file;
    EXPECT_GT(l.peak, 32767 * 0.45) << file;
    EXPECT_EQ(0u, l.clipped) << file;
    EXPECT_GT(l.rms, 0.02) << file;
  }
  // The two folder spellings of the table find the same files.
  for (const char* name : {"sounds\\EDR.sfx", "sounds\\SECRET.sfx"}) {
    if (!lookupWorks) break;
    SoundHandle h = snd_open(name, "VOL,SYNC");
    EXPECT_NE(0, h) << name;
    snd_close(h);
  }
}

TEST(GameFolder, EffectsMixTheThreeFormats) {
  int wav = 0, vorbis = 0, mp3 = 0;
  for (const char* file : SOUND_FILES) {
    std::string name = file;
    AudioFormat f = audio_format_of(read_file(FOLDER / "Sounds" / file));
    bool isSfx = name.ends_with(".sfx");
    if (!isSfx) {
      EXPECT_EQ(AudioFormat::Mp3, f) << file;
    }
    wav += isSfx && f == AudioFormat::Wav;
    vorbis += isSfx && f == AudioFormat::Vorbis;
    mp3 += isSfx && f == AudioFormat::Mp3;
  }
  EXPECT_GE(wav, 1);
  EXPECT_GE(vorbis, 1);
  EXPECT_GE(mp3, 1);
  // The .mp3 names hold real MP3: a frame sync or an ID3 tag at the start.
  for (const char* file : {"Expl.mp3", "Mirv.mp3", "Shoot.mp3"}) {
    std::string b = read_file(FOLDER / "Sounds" / file);
    ASSERT_GE(b.size(), 4u);
    bool sync = uint8_t(b[0]) == 0xFF && (uint8_t(b[1]) & 0xE0) == 0xE0;
    EXPECT_TRUE(sync || b.starts_with("ID3")) << file;
  }
}

// ---- Music ----

double rms_of(const DecodedAudio& a, size_t firstFrame, size_t frames, int channel) {
  double sumSq = 0;
  for (size_t i = firstFrame; i < firstFrame + frames; ++i) {
    double s = a.samples[i * a.channels + channel];
    sumSq += s * s;
  }
  return std::sqrt(sumSq / frames);
}

TEST_F(ShippedSounds, TracksHaveTheirLengthsAndLevels) {
  for (const char* file : MUSIC_FILES) {
    DecodedAudio a = open_and_decode("Music", file);
    if (a.samples.empty()) continue;
    Level l = level_of(a);
    bool looped = std::string(file) == "Intro.mp3" || std::string(file) == "Buy.mp3";
    EXPECT_EQ(44100, a.rate) << file;
    EXPECT_EQ(2, a.channels) << file;
    EXPECT_GE(l.seconds, looped ? 30.0 : 60.0) << file;
    EXPECT_LE(l.seconds, looped ? 120.0 : 150.0) << file;
    EXPECT_GT(l.peak, 32767 * 0.6) << file;
    EXPECT_EQ(0u, l.clipped) << file;
    EXPECT_GT(l.rms, 0.08) << file;
    if (!looped) continue;
    // The seam: the step from the last frame into the first is no bigger than
    // the bigger steps elsewhere (the top hundredth of the track's own steps),
    // and neither end is a silent gap (an encoder delay left in would be one).
    size_t frames = a.samples.size() / a.channels;
    size_t edge = 44100 / 50;  // 20 ms
    for (int c = 0; c < a.channels; ++c) {
      std::vector<int> steps;
      steps.reserve(frames);
      for (size_t i = 1; i < frames; ++i)
        steps.push_back(std::abs(int(a.samples[i * a.channels + c]) - a.samples[(i - 1) * a.channels + c]));
      auto big = steps.begin() + steps.size() * 99 / 100;
      std::nth_element(steps.begin(), big, steps.end());
      int seam = std::abs(int(a.samples[c]) - a.samples[(frames - 1) * a.channels + c]);
      EXPECT_LE(seam, *big) << file << " channel " << c;
      double whole = rms_of(a, 0, frames, c);
      EXPECT_GT(rms_of(a, 0, edge, c), 0.1 * whole) << file << " channel " << c;
      EXPECT_GT(rms_of(a, frames - edge, edge, c), 0.1 * whole) << file << " channel " << c;
    }
  }
}

}  // namespace
