// Sound: decoding by content, resampling, handle rules and errors, timing
// without a device on the virtual clock, the null output, and real output
// through OpenAL's wave writer (in a child process, since the output is
// chosen when OpenAL first starts).
#include <AL/alc.h>
#include <AL/alext.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/decode/audio.h"
#include "platform/err.h"
#include "platform/file.h"
#include "platform/snd.h"
#include "platform/time.h"

namespace {

namespace fs = std::filesystem;

const std::string DIR = "snd_test_files";

// ---- Fixtures ----

std::vector<int16_t> sine(int rate, int channels, double seconds, double hz, double amplitude = 0.5) {
  int frames = int(std::lround(seconds * rate));
  std::vector<int16_t> s(size_t(frames) * channels);
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      s[size_t(i) * channels + c] = int16_t(std::lround(std::sin(2 * M_PI * hz * i / rate) * amplitude * 32767));
  return s;
}

std::vector<int16_t> noise(int rate, double seconds, double amplitude, uint32_t seed) {
  std::vector<int16_t> s(size_t(std::lround(seconds * rate)));
  for (auto& v : s) {
    seed = seed * 1664525u + 1013904223u;
    v = int16_t(std::lround(((seed >> 8) / double(1 << 24) * 2 - 1) * amplitude * 32767));
  }
  return s;
}

std::string wav_bytes(const std::vector<int16_t>& samples, int rate, int channels) {
  std::string b;
  auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) b += char(v >> (8 * i)); };
  auto u16 = [&](uint16_t v) { b += char(v); b += char(v >> 8); };
  uint32_t data = uint32_t(samples.size() * 2);
  b += "RIFF"; u32(36 + data); b += "WAVEfmt "; u32(16); u16(1); u16(uint16_t(channels));
  u32(uint32_t(rate)); u32(uint32_t(rate) * uint32_t(channels) * 2u); u16(uint16_t(channels * 2)); u16(16);
  b += "data"; u32(data);
  b.append(reinterpret_cast<const char*>(samples.data()), data);
  return b;
}

void write_file(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool have_tool(const char* name) { return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0; }

// Encodes a WAV fixture with a command-line encoder; empty when it is missing
// or fails.
std::string encoded(const std::string& tool, const std::string& wav, const std::string& ext) {
  if (!have_tool(tool.c_str())) return "";
  std::string in = DIR + "/enc_in.wav", out = DIR + "/enc_out." + ext;
  write_file(in, wav);
  std::string cmd = tool == "oggenc" ? "oggenc -Q -o " + out + " " + in : "lame --quiet " + in + " " + out;
  if (std::system(cmd.c_str()) != 0) return "";
  return read_file(out);
}

// Writes a sound under the test folder and gives its game name.
std::string game_file(const std::string& name, const std::string& bytes) {
  write_file(DIR + "/" + name, bytes);
  return DIR + "\\" + name;
}

int error_count() { return int(err_history().size()); }

int zero_crossings(const std::vector<int16_t>& s, int channels, size_t from, size_t to) {
  int n = 0;
  for (size_t i = from + 1; i < to; ++i)
    if ((s[(i - 1) * channels] < 0) != (s[i * channels] < 0)) ++n;
  return n;
}

// ---- Decoding ----

TEST(SndDecode, FormatIsChosenByContent) {
  struct Case { std::string bytes; AudioFormat format; };
  const Case cases[] = {
      {std::string("OggS\0\0\0", 7), AudioFormat::Vorbis},
      {"Ogg", AudioFormat::Vorbis},
      {"Og", AudioFormat::Mp3},
      {"oggS", AudioFormat::Mp3},
      {std::string("RIFF\x24\0\0\0WAVEfmt ", 16), AudioFormat::Wav},
      {"XXXXXXXXWAVE", AudioFormat::Wav},
      {"RIFF1234WAV", AudioFormat::Mp3},
      {"ID3\x04", AudioFormat::Mp3},
      {"", AudioFormat::Mp3},
  };
  for (const auto& c : cases) EXPECT_EQ(audio_format_of(c.bytes), c.format) << c.bytes;
}

TEST(SndDecode, WavGivesItsSamplesRateAndChannels) {
  for (int channels : {1, 2}) {
    auto samples = sine(22050, channels, 0.05, 440);
    DecodedAudio a;
    ASSERT_TRUE(audio_decode(wav_bytes(samples, 22050, channels), a));
    EXPECT_EQ(a.channels, channels);
    EXPECT_EQ(a.rate, 22050);
    EXPECT_EQ(a.samples, samples);
  }
}

// An encoder of the tests' fixtures, with the package that has it.
struct Encoder {
  const char* tool;
  const char* package;
  const char* ext;
  AudioFormat format;
};

class SndEncoded : public ::testing::TestWithParam<Encoder> {};

TEST_P(SndEncoded, DecodesToItsLength) {
  const Encoder& e = GetParam();
  if (!have_tool(e.tool)) GTEST_SKIP() << "no " << e.tool << " (Debian package " << e.package << ") to make the fixture";
  fs::create_directories(DIR);
  const std::string bytes = encoded(e.tool, wav_bytes(sine(44100, 2, 0.5, 440), 44100, 2), e.ext);
  ASSERT_FALSE(bytes.empty()) << e.tool << " failed";
  EXPECT_EQ(audio_format_of(bytes), e.format);
  DecodedAudio a;
  ASSERT_TRUE(audio_decode(bytes, a));
  EXPECT_EQ(a.channels, 2);
  EXPECT_EQ(a.rate, 44100);
  // Exactly the encoded length: the encoder's delay and padding dropped,
  // or a looped track would loop with a gap.
  int frames = int(a.samples.size() / 2);
  EXPECT_EQ(frames, 22050);
  EXPECT_NEAR(zero_crossings(a.samples, 2, 0, size_t(frames)), 440, 12);
}

INSTANTIATE_TEST_SUITE_P(VorbisAndMp3, SndEncoded,
                         ::testing::Values(Encoder{"oggenc", "vorbis-tools", "ogg", AudioFormat::Vorbis},
                                           Encoder{"lame", "lame", "mp3", AudioFormat::Mp3}),
                         [](const auto& info) { return std::string(info.param.tool); });

// An Ogg Vorbis file cut short in its comment header (found by fuzzing).
const std::string DAMAGED_COMMENT_HEADER(
    "\x4f\x67\x67\x53\x00\x02\x00\x00\x00\x00\x00\x00\x00\x00\x80\xbc\x70\x71\x00\x00\x00\x00\x1d\xfb"
    "\x6e\xd9\x01\x1e\x01\x76\x6f\x72\x62\x69\x73\x00\x00\x00\x00\x01\x44\xac\x00\x00\x00\x00\x00\x00"
    "\x00\x77\x01\x00\x00\x00\x00\x00\xb8\x01\x4f\x67\x67\x53\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x80\xbc\x70\x71\x01\x00\x00\x00\x51\x57\x67\x1d\x10\x44\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff"
    "\xff\xff\xff\xff\xc9\x03\x76\x6f\x72\x62\x69\x73\x34\x00\x00\x00\x58\x69\x70\x68\x2e\xc5\x80\xd0"
    "\x90\x55\x00\x00\x10\x00\x00\x60\x24\x29\x0e\x93\x66\x49\x29\xa5\x94\xa1\x28\x79\x98\x94\x48\x49"
    "\x29\xa5\x94\xc5\x30\x89\x98\x94\x89\xc5\x18\x63\x8c\x31\xc6\x18\x63\x8c\x31\xc6\x18",
    165);

// An MP3 whose header claims two billion frames decodes as what it holds.
TEST(SndDecode, Mp3HeaderLengthBeyondTheFileIsNotBelieved) {
  fs::create_directories(DIR);
  if (!have_tool("lame")) GTEST_SKIP() << "no lame (Debian package lame) to make the fixture";
  std::string bytes = encoded("lame", wav_bytes(sine(44100, 2, 0.2, 440), 44100, 2), "mp3");
  ASSERT_FALSE(bytes.empty()) << "lame failed";
  const std::size_t info = bytes.find("Info") != std::string::npos ? bytes.find("Info") : bytes.find("Xing");
  ASSERT_NE(info, std::string::npos);
  ASSERT_TRUE(bytes[info + 7] & 1);  // the frame count is present
  bytes.replace(info + 8, 4, "\x7f\xff\xff\xff");
  DecodedAudio a;
  ASSERT_NO_THROW(audio_decode(bytes, a));
  EXPECT_LT(a.samples.size(), 2 * 44100u);
}

TEST(SndDecode, BrokenBytesGiveNoSound) {
  std::string wav = wav_bytes(sine(22050, 1, 0.05, 440), 22050, 1);
  const std::string cases[] = {
      "",
      "just some text that is not a sound at all\n",
      std::string(4000, '\0'),
      wav.substr(0, 20),                  // header cut short
      "OggS" + std::string(200, 'x'),     // Ogg magic, no stream
      wav_bytes({}, 22050, 1),            // a WAV without samples
      DAMAGED_COMMENT_HEADER,             // stb_vorbis freed wild pointers on this
  };
  for (const auto& bytes : cases) {
    DecodedAudio a;
    EXPECT_FALSE(audio_decode(bytes, a)) << bytes.size() << " bytes";
  }
}

// An Ogg Vorbis file with the rate in its identification header replaced
// (and its first page's checksum made to match, so the reader believes it).
std::string ogg_with_rate(std::string bytes, uint32_t rate) {
  const std::size_t ident = bytes.find("\x01vorbis");
  if (bytes.compare(0, 4, "OggS") != 0 || ident == std::string::npos) return "";
  for (int i = 0; i < 4; ++i) bytes[ident + 12 + i] = char(rate >> (8 * i));
  const std::size_t segments = uint8_t(bytes[26]);
  std::size_t pageSize = 27 + segments;
  for (std::size_t i = 0; i < segments; ++i) pageSize += uint8_t(bytes[27 + i]);
  bytes.replace(22, 4, 4, '\0');
  uint32_t crc = 0;
  for (std::size_t i = 0; i < pageSize; ++i) {
    crc ^= uint32_t(uint8_t(bytes[i])) << 24;
    for (int bit = 0; bit < 8; ++bit) crc = crc & 0x80000000u ? (crc << 1) ^ 0x04c11db7u : crc << 1;
  }
  for (int i = 0; i < 4; ++i) bytes[22 + i] = char(crc >> (8 * i));
  return bytes;
}

// A header claiming a rate no real file has is a damaged file: at 1 Hz the
// sound was resampled to 44,100 times its samples. MP3 headers take their
// rate from a fixed table of 8 to 48 kHz, so cannot claim one.
struct RateCase {
  uint32_t rate;
  bool decodes;
};
const RateCase RATE_CASES[] = {{1, false},     {999, false},    {1000, true},      {44100, true},
                               {384000, true}, {384001, false}, {0x7fffffff, false}};

TEST(SndDecode, WavRatesNoRealFileHasGiveNoSound) {
  const auto samples = sine(8000, 1, 0.05, 440);
  for (const RateCase& c : RATE_CASES) {
    DecodedAudio a;
    EXPECT_EQ(audio_decode(wav_bytes(samples, int(c.rate), 1), a), c.decodes) << "WAV at " << c.rate;
    if (c.decodes) {
      EXPECT_EQ(a.rate, int(c.rate));
    }
  }
}

TEST(SndDecode, OggRatesNoRealFileHasGiveNoSound) {
  if (!have_tool("oggenc")) GTEST_SKIP() << "no oggenc (Debian package vorbis-tools) to make the fixture";
  fs::create_directories(DIR);
  const std::string ogg = encoded("oggenc", wav_bytes(sine(44100, 1, 0.1, 440), 44100, 1), "ogg");
  ASSERT_FALSE(ogg.empty()) << "oggenc failed";
  for (const RateCase& c : RATE_CASES) {
    const std::string patched = ogg_with_rate(ogg, c.rate);
    ASSERT_FALSE(patched.empty());
    DecodedAudio a;
    EXPECT_EQ(audio_decode(patched, a), c.decodes) << "Ogg at " << c.rate;
  }
}

// The resampled sound is bounded as well, before its memory is taken: a
// 1 kHz sound of 22 minutes would have become 58 million samples at 44.1 kHz.
TEST(SndDecode, ResamplingBeyondTheBoundIsRefusedUntouched) {
  DecodedAudio a;
  a.channels = 1;
  a.rate = 1000;
  a.samples.assign(std::size_t(AUDIO_MAX_SAMPLES / 44 + 1000), 7);
  const std::size_t held = a.samples.size();
  EXPECT_FALSE(audio_resample(a, 44100));
  EXPECT_EQ(a.rate, 1000);
  EXPECT_EQ(a.samples.size(), held);
  // A stereo sound at the bound's length in frames is twice over it.
  DecodedAudio b;
  b.channels = 2;
  b.rate = 24000;
  b.samples.assign(std::size_t(AUDIO_MAX_SAMPLES / 2 + 2), 0);
  EXPECT_FALSE(audio_resample(b, 48000));
}

TEST(SndDecode, ResamplingKeepsLengthAndPitch) {
  struct Case { int from, to, channels; };
  for (auto c : {Case{22050, 44100, 1}, Case{48000, 44100, 2}, Case{44100, 44100, 2}, Case{8000, 48000, 1}}) {
    DecodedAudio a;
    a.channels = c.channels;
    a.rate = c.from;
    a.samples = sine(c.from, c.channels, 1.0, 1000);
    audio_resample(a, c.to);
    EXPECT_EQ(a.rate, c.to);
    ASSERT_EQ(a.samples.size(), size_t(c.to) * c.channels) << c.from << " -> " << c.to;
    // 1000 Hz over the middle half second: 1000 crossings at either rate.
    EXPECT_NEAR(zero_crossings(a.samples, c.channels, size_t(c.to / 4), size_t(c.to * 3 / 4)), 1000, 3);
  }
}

// ---- Handles without a device ----

class SndNoDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    snd_start(false);
    time_use_virtual(true, 1000.0);
    err_reset();
    halfSecond = game_file("Half.WAV", wav_bytes(sine(22050, 1, 0.5, 440), 22050, 1));
  }
  void TearDown() override {
    snd_shutdown();
    time_use_virtual(false);
    err_reset();
  }
  std::string halfSecond;
};

TEST_F(SndNoDevice, EachOpenGetsANewHandle) {
  EXPECT_FALSE(snd_has_device());
  SoundHandle a = snd_open(halfSecond, "VOL,SYNC");
  SoundHandle b = snd_open(halfSecond, "VOL,SYNC");
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  snd_close(a);
  EXPECT_EQ(snd_open(halfSecond, "VOL,SYNC"), 3);  // a closed handle is not given again
  EXPECT_EQ(snd_open("", "VOL,SYNC"), 0);
  EXPECT_EQ(snd_open(DIR + "\\missing.wav", "VOL,SYNC"), 0);
  EXPECT_EQ(snd_open(game_file("junk.sfx", "not a sound"), "VOL,SYNC"), 0);
  // A damaged rate, and a sound too long once resampled to the device's rate.
  EXPECT_EQ(snd_open(game_file("slow.sfx", wav_bytes(sine(1000, 1, 1.0, 50), 1, 1)), "VOL,SYNC"), 0);
  const std::vector<int16_t> long1k(std::size_t(AUDIO_MAX_SAMPLES / 44), 0);
  EXPECT_EQ(snd_open(game_file("long.sfx", wav_bytes(long1k, 1000, 1)), "VOL,SYNC"), 0);
  EXPECT_EQ(error_count(), 0);
  EXPECT_EQ(snd_open(halfSecond, "VOL,SYNC"), 4);
}

TEST_F(SndNoDevice, PlaysForItsLengthOnTheClock) {
  SoundHandle h = snd_open(halfSecond, "VOL,SYNC");
  EXPECT_EQ(snd_playing(h), 0);
  snd_play(h);
  EXPECT_EQ(snd_playing(h), -1);
  time_advance(0.45);
  EXPECT_EQ(snd_playing(h), -1);
  time_advance(0.1);
  EXPECT_EQ(snd_playing(h), 0);

  // A replay restarts from the beginning.
  snd_play(h);
  time_advance(0.3);
  snd_play(h);
  time_advance(0.3);
  EXPECT_EQ(snd_playing(h), -1);
  time_advance(0.25);
  EXPECT_EQ(snd_playing(h), 0);

  // A loop goes on until stopped, and a later play does not loop.
  snd_loop(h);
  time_advance(5.0);
  EXPECT_EQ(snd_playing(h), -1);
  snd_stop(h);
  EXPECT_EQ(snd_playing(h), 0);
  snd_loop(h);
  snd_play(h);
  time_advance(0.6);
  EXPECT_EQ(snd_playing(h), 0);
  EXPECT_EQ(error_count(), 0);
}

TEST_F(SndNoDevice, ClosedWhilePlayingIsReleasedAfterItsEnd) {
  SoundHandle playing = snd_open(halfSecond, "VOL,SYNC");
  SoundHandle idle = snd_open(halfSecond, "VOL,SYNC");
  snd_play(playing);
  snd_close(idle);
  EXPECT_EQ(snd_held_count(), 1u);  // not playing: released at once
  snd_close(playing);
  EXPECT_EQ(snd_held_count(), 1u);  // plays on
  snd_playing(playing);             // closed: an error, and nothing else
  EXPECT_EQ(error_count(), 1);
  time_advance(0.6);
  EXPECT_EQ(snd_held_count(), 1u);  // released by the next operation, not before
  snd_playing(0);
  EXPECT_EQ(snd_held_count(), 0u);
}

TEST_F(SndNoDevice, HandleZeroDoesNothingAndUnknownHandlesRaise5) {
  snd_play(0);
  snd_loop(0);
  snd_vol(0, 0.5f);
  snd_stop(0);
  snd_close(0);
  EXPECT_EQ(snd_playing(0), 0);
  EXPECT_EQ(error_count(), 0);

  SoundHandle closed = snd_open(halfSecond, "VOL,SYNC");
  snd_close(closed);
  for (SoundHandle h : {closed, SoundHandle(99), SoundHandle(-1)}) {
    err_reset();
    snd_play(h);
    snd_loop(h);
    snd_vol(h, 0.5f);
    snd_stop(h);
    snd_close(h);
    EXPECT_EQ(snd_playing(h), 0);
    auto errors = err_history();
    ASSERT_EQ(errors.size(), 6u) << h;
    for (const auto& e : errors) EXPECT_EQ(e.number, ERR_ILLEGAL_FUNCTION_CALL);
  }
}

TEST_F(SndNoDevice, CapabilityWords) {
  struct Case { const char* words; bool ok; };
  const Case cases[] = {
      {"VOL,SYNC", true},      {" vol , Sync\t", true}, {"SYNC", true},
      {"PAUSE,LEN,SETPOS,SYNC,VOL", true},              {"VOL,VOL", false},
      {"sync,SYNC", false},    {"LOUD,SYNC", false},    {"VOL,,SYNC", false},
      {"VOL SYNC", false},     {"SYNC,", false},
  };
  for (const auto& c : cases) {
    err_reset();
    SoundHandle h = snd_open(halfSecond, c.words);
    EXPECT_EQ(h != 0, c.ok) << c.words;
    EXPECT_EQ(error_count(), c.ok ? 0 : 1) << c.words;
    if (!c.ok) {
      EXPECT_EQ(err_history()[0].number, ERR_ILLEGAL_FUNCTION_CALL);
    }
    snd_close(h);
  }
  // Gain needs "VOL".
  err_reset();
  SoundHandle noVol = snd_open(halfSecond, "SYNC");
  snd_vol(noVol, 0.5f);
  EXPECT_EQ(error_count(), 1);
  SoundHandle vol = snd_open(halfSecond, "SYNC,VOL");
  snd_vol(vol, 0.5f);
  EXPECT_EQ(error_count(), 1);
}

TEST_F(SndNoDevice, ASoundWithoutSyncKeepsOthersOut) {
  SoundHandle lone = snd_open(halfSecond, "VOL");
  ASSERT_NE(lone, 0);
  EXPECT_EQ(snd_open(halfSecond, "VOL,SYNC"), 0);
  EXPECT_EQ(snd_open(halfSecond, ""), 0);
  EXPECT_EQ(error_count(), 2);
  snd_close(lone);
  SoundHandle a = snd_open(halfSecond, "SYNC");
  SoundHandle b = snd_open(halfSecond, "");  // the first that lacks "SYNC" is let in
  EXPECT_NE(a, 0);
  EXPECT_NE(b, 0);
  EXPECT_EQ(error_count(), 2);
}

TEST_F(SndNoDevice, BeepHoldsTheCallerAQuarterSecond) {
  double before = time_now();
  snd_beep();
  EXPECT_NEAR(time_now() - before, 0.25, 1e-9);
  EXPECT_EQ(snd_held_count(), 1u);  // plays 0.2 s, then goes
  snd_playing(0);
  EXPECT_EQ(snd_held_count(), 0u);
}

// ---- The null output ----

TEST(SndNullOutput, SoundsRunTheirCourseWithoutASoundServer) {
  snd_start(true);
  ASSERT_TRUE(snd_has_device());
  SoundHandle h = snd_open(game_file("tenth.wav", wav_bytes(sine(48000, 2, 0.1, 440), 48000, 2)), "VOL,SYNC");
  ASSERT_NE(h, 0);
  snd_vol(h, 0.25f);
  snd_play(h);
  EXPECT_EQ(snd_playing(h), -1);
  snd_close(h);
  // A tenth of a second of sound; the deadline only ends a wait that would
  // never end, however busy the machine.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (snd_held_count() > 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(snd_held_count(), 0u) << "still held after 30 s";
  snd_shutdown();
  EXPECT_FALSE(snd_has_device());
}

TEST(SndNullOutput, PlayingStateRunsOnThePlatformClock) {
  snd_start(true);
  time_use_virtual(true, 500.0);
  SoundHandle h = snd_open(game_file("second.wav", wav_bytes(sine(44100, 1, 1.0, 440), 44100, 1)), "VOL,SYNC");
  snd_play(h);
  time_advance(0.9);
  EXPECT_EQ(snd_playing(h), -1);
  time_advance(0.2);  // the mixer has had no time, yet the game sees the end
  EXPECT_EQ(snd_playing(h), 0);
  snd_shutdown();
  time_use_virtual(false);
}

// ---- No output at all ----

// OpenAL made to open a sound card that does not exist, in a child process
// (the output and the log level are chosen when OpenAL first starts): the
// audio libraries say nothing, the game one line, and it plays on silently.
TEST(SndNoOutput, OneLineOfTheGamesOwnAndNoneOfTheLibraries) {
  if (std::getenv("QUORL6_SND_MISSING_CHILD")) {
    snd_start(true);
    EXPECT_TRUE(snd_has_device());  // the silent stand-in
    snd_shutdown();
    return;
  }
  fs::create_directories(DIR);
  const std::string conf = fs::absolute(DIR + "/alsoft-missing.conf").string();
  const std::string log = DIR + "/missing_child.log";
  write_file(conf, "[general]\ndrivers = alsa\n[alsa]\ndevice = hw:97,0\n");
  std::string self = fs::read_symlink("/proc/self/exe").string();
  std::string cmd = "env -u ALSOFT_LOGLEVEL ALSOFT_CONF='" + conf + "' ALSOFT_DRIVERS=alsa QUORL6_SND_MISSING_CHILD=1 '" +
                    self + "' --gtest_filter=SndNoOutput.* > /dev/null 2> " + log;
  ASSERT_EQ(std::system(cmd.c_str()), 0) << read_file(log);
  EXPECT_EQ(read_file(log), "quorl6: no sound device; playing without sound\n");
}

// ---- Real output through the wave writer ----

// The wave writer renders whole blocks, catching up after any stall, so a
// sound's place in its output follows the output device's clock, not the
// wall clock. The programme reads that clock around each step whose timing
// decides a length (the second copy's start, the loop's stop), and the
// parent measures those lengths against what the programme did: a machine
// that oversleeps or stalls the programme changes the expected lengths with
// the output, never the verdict. The other sounds' lengths are their own.
constexpr double HISS_SECONDS = 1.0;  // room for the second copy to start late and still overlap

// The output device's clock and block, in seconds, read through OpenAL.
struct DeviceClock {
  ALCdevice* device = nullptr;
  LPALCGETINTEGER64VSOFT get = nullptr;
  DeviceClock() {
    device = alcGetContextsDevice(alcGetCurrentContext());
    if (device && alcIsExtensionPresent(device, "ALC_SOFT_device_clock"))
      get = reinterpret_cast<LPALCGETINTEGER64VSOFT>(alcGetProcAddress(device, "alcGetInteger64vSOFT"));
  }
  double now() const {
    ALCint64SOFT ns = 0;
    get(device, ALC_DEVICE_CLOCK_SOFT, 1, &ns);
    return double(ns) / 1e9;
  }
  double block() const {
    ALCint refresh = 0;
    alcGetIntegerv(device, ALC_REFRESH, 1, &refresh);
    return refresh > 0 ? 1.0 / refresh : 0.1;
  }
};

// When a step happened on the output's clock: between `before` and `after`.
struct Step {
  double before = 0, after = 0;
};

// What the programme did, as the parent reads it back.
struct Programme {
  double block = 0;
  Step hiss1, hiss2, loop, stop;
};

std::string programme_file() { return DIR + "/wave_programme.txt"; }

// The child's part: plays a fixed programme through the platform with real
// waits, each sound followed by silence so the parent can cut the output
// into one segment per sound, and writes down when its timed steps came.
void play_wave_programme() {
  auto wait = [](double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); };
  snd_start(true);
  ASSERT_TRUE(snd_has_device());
  const DeviceClock clock;
  ASSERT_TRUE(clock.get) << "no device clock";
  auto timed = [&](Step& step, auto&& action) {
    step.before = clock.now();
    action();
    step.after = clock.now();
  };
  Programme done;
  done.block = clock.block();
  SoundHandle tone = snd_open(game_file("tone.wav", wav_bytes(sine(44100, 1, 0.2, 600), 44100, 1)), "VOL,SYNC");
  SoundHandle quiet = snd_open(game_file("tone.wav", wav_bytes(sine(44100, 1, 0.2, 600), 44100, 1)), "VOL,SYNC");
  SoundHandle hiss1 =
      snd_open(game_file("hiss.wav", wav_bytes(noise(44100, HISS_SECONDS, 0.25, 7), 44100, 1)), "VOL,SYNC");
  SoundHandle hiss2 = snd_open(DIR + "\\hiss.wav", "VOL,SYNC");
  SoundHandle blip = snd_open(game_file("blip.wav", wav_bytes(sine(22050, 2, 0.1, 500), 22050, 2)), "VOL,SYNC");
  ASSERT_TRUE(tone && quiet && hiss1 && hiss2 && blip);
  wait(0.1);
  snd_beep();                 // 1: the beep
  wait(0.3);
  snd_play(tone);             // 2: full gain
  wait(0.35);
  snd_vol(quiet, 0.25f);      // 3: a quarter, set before the start
  snd_play(quiet);
  wait(0.35);
  timed(done.hiss1, [&] { snd_play(hiss1); });  // 4: two copies of one effect, overlapping
  wait(0.1);
  timed(done.hiss2, [&] { snd_play(hiss2); });
  wait(HISS_SECONDS + 0.2);
  timed(done.loop, [&] { snd_loop(blip); });    // 5: looped well past its length, then stopped
  wait(0.4);
  timed(done.stop, [&] { snd_stop(blip); });
  wait(0.3);
  snd_play(tone);             // 6: closed at once, plays to its end
  snd_close(tone);
  wait(0.4);
  snd_shutdown();
  std::ofstream(programme_file()) << done.block << ' ' << done.hiss1.before << ' ' << done.hiss1.after << ' '
                                  << done.hiss2.before << ' ' << done.hiss2.after << ' ' << done.loop.before << ' '
                                  << done.loop.after << ' ' << done.stop.before << ' ' << done.stop.after << '\n';
}

Programme read_programme() {
  Programme p;
  std::ifstream(programme_file()) >> p.block >> p.hiss1.before >> p.hiss1.after >> p.hiss2.before >>
      p.hiss2.after >> p.loop.before >> p.loop.after >> p.stop.before >> p.stop.after;
  return p;
}

struct Segment {
  size_t start, end;  // frames
};

// The shortest and longest time from one step to a later one, on the output:
// each takes effect at the output's next block after it was asked for.
struct Span {
  double least, most;
};
Span span_between(const Step& from, const Step& to, double block) {
  return {to.before - from.after - block, to.after + block - from.before};
}

TEST(SndWave, OutputHasEachSoundAsPlayed) {
  if (std::getenv("QUORL6_SND_WAVE_CHILD")) {
    play_wave_programme();
    return;
  }
  fs::create_directories(DIR);
  const std::string out = fs::absolute(DIR + "/wave_out.wav").string();
  const std::string conf = fs::absolute(DIR + "/alsoft.conf").string();
  fs::remove(out);
  fs::remove(programme_file());
  write_file(conf, "[general]\ndrivers = wave\n[wave]\nfile = " + out + "\n");
  std::string self = fs::read_symlink("/proc/self/exe").string();
  std::string cmd = "ALSOFT_CONF='" + conf + "' ALSOFT_DRIVERS=wave QUORL6_SND_WAVE_CHILD=1 '" + self +
                    "' --gtest_filter=SndWave.OutputHasEachSoundAsPlayed > " + DIR + "/wave_child.log 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << read_file(DIR + "/wave_child.log");
  const Programme done = read_programme();
  ASSERT_GT(done.block, 0.0) << read_file(DIR + "/wave_child.log");

  DecodedAudio a;
  ASSERT_TRUE(audio_decode(read_file(out), a));
  ASSERT_EQ(a.channels, 2);
  const int rate = a.rate;
  const size_t frames = a.samples.size() / 2;
  std::vector<double> mono(frames);
  for (size_t i = 0; i < frames; ++i) mono[i] = (a.samples[2 * i] + a.samples[2 * i + 1]) / 65536.0;

  // Sounding stretches: 5 ms windows above a threshold, short gaps bridged.
  const size_t win = size_t(rate / 200);
  std::vector<Segment> segs;
  for (size_t w = 0; w + win <= frames; w += win) {
    double sum = 0;
    for (size_t i = w; i < w + win; ++i) sum += mono[i] * mono[i];
    if (std::sqrt(sum / double(win)) < 0.005) continue;
    if (!segs.empty() && w - segs.back().end <= 6 * win) segs.back().end = w + win;
    else segs.push_back({w, w + win});
  }
  auto seconds = [&](const Segment& s) { return double(s.end - s.start) / rate; };
  std::string found;
  for (const auto& seg : segs) found += std::to_string(double(seg.start) / rate) + "+" + std::to_string(seconds(seg)) + " ";
  SCOPED_TRACE("segments (start+length, s): " + found);
  auto rms = [&](const Segment& s, double from, double to) {
    size_t a0 = s.start + size_t(from * rate), a1 = s.start + size_t(to * rate);
    double sum = 0;
    for (size_t i = a0; i < a1; ++i) sum += mono[i] * mono[i];
    return std::sqrt(sum / double(a1 - a0));
  };
  // Zero crossings per second over part of a segment: twice its frequency.
  auto pitch = [&](const Segment& s, double from, double to) {
    int n = 0;
    for (size_t i = s.start + size_t(from * rate) + 1; i < s.start + size_t(to * rate); ++i)
      if ((mono[i - 1] < 0) != (mono[i] < 0)) ++n;
    return n / 2.0 / (to - from);
  };

  // The second copy's start after the first's, and the loop's time, as the
  // programme did them; the 5 ms windows blur a segment's ends a little.
  const double edges = 0.015;
  const Span apart = span_between(done.hiss1, done.hiss2, done.block);
  const Span looped = span_between(done.loop, done.stop, done.block);
  SCOPED_TRACE("second copy " + std::to_string(apart.least) + " to " + std::to_string(apart.most) +
               " s after the first; loop stopped after " + std::to_string(looped.least) + " to " +
               std::to_string(looped.most) + " s");
  ASSERT_LT(apart.most, HISS_SECONDS - 0.1) << "the programme was held too long to show the copies overlap";
  ASSERT_EQ(segs.size(), 6u);

  EXPECT_NEAR(seconds(segs[0]), 0.2, edges);              // the beep's length
  EXPECT_NEAR(pitch(segs[0], 0.02, 0.18), 783.99, 8);     // and pitch
  EXPECT_NEAR(seconds(segs[1]), 0.2, edges);
  EXPECT_NEAR(rms(segs[2], 0.02, 0.18) / rms(segs[1], 0.02, 0.18), 0.25, 0.02);
  // Two copies: from the first's start to the second's end, and the overlap
  // carries both.
  EXPECT_GE(seconds(segs[3]), apart.least + HISS_SECONDS - edges);
  EXPECT_LE(seconds(segs[3]), apart.most + HISS_SECONDS + edges);
  EXPECT_GT(rms(segs[3], apart.most + 0.02, HISS_SECONDS - 0.02) / rms(segs[3], 0.01, apart.least - 0.01), 1.25);
  // A 0.1 s loop, sounding until it was stopped.
  EXPECT_GE(seconds(segs[4]), looped.least - edges);
  EXPECT_LE(seconds(segs[4]), looped.most + edges);
  EXPECT_NEAR(seconds(segs[5]), 0.2, edges);
}

}  // namespace
