// Files: the two field readers on byte buffers, opening with every error,
// reading files that are not plain files, writing lines (also to devices,
// pipes and links to nothing), and the settings file's round trip as the
// game makes it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <limits>

#include "platform/err.h"
#include "platform/file.h"
#include "platform/fixed_text.h"
#include "platform/gfx.h"
#include "platform/snd.h"
#include "platform/sys.h"
#include "tests/support/other_user.h"
#include "tests/support/platform_fixture.h"

using FileTest = PlatformTest;

namespace {

// Every text field of a buffer until the end ("<EOF>" closes the list).
std::vector<std::string> TextFields(const std::string& bytes) {
  std::vector<std::string> fields;
  std::size_t pos = 0;
  std::string text;
  for (int guard = 0; guard < 100; guard++) {
    if (file_read_text_field(bytes, pos, text) == FieldResult::EndOfFile) {
      fields.push_back("<EOF>");
      break;
    }
    fields.push_back(text);
  }
  return fields;
}

std::vector<int> LastErrors() {
  std::vector<int> numbers;
  for (const ErrorRecord& r : err_history()) numbers.push_back(r.number);
  return numbers;
}

}  // namespace

// Three lines into "Data\Out.inf" (outside the namespace, so that an error
// names it plainly).
static void SaveThreeLines() {
  file_open("Data\\Out.inf", FileMode::Output, 1);
  file_print(1, "15", true);
  file_print(1, "Player 1", false);
  file_print(1, "2000", true);
  file_close(1);
}

// ---- Text fields ----

TEST(FileTextField, FieldsEndAtCommasAndLineEnds) {
  using V = std::vector<std::string>;
  struct Case {
    std::string bytes;
    V fields;
  };
  const Case cases[] = {
      {"NORMAL\r\nMy label\r\n", {"NORMAL", "My label", "<EOF>"}},
      {"a\nb\rc\n\rd\r\n\r\ne", {"a", "b", "c", "d", "", "e", "<EOF>"}},  // LF, CR, LF CR, CR LF
      {"\n\r\n", {"", "", "<EOF>"}},
      {"  \t lead, trail \t ,x", {"lead", "trail", "x", "<EOF>"}},
      {"\"a, b\r\nc\" rest ignored,next", {"a, b\r\nc", "next", "<EOF>"}},
      {"  \"quoted\"\r\nafter", {"quoted", "after", "<EOF>"}},
      {"\"never closed", {"never closed", "<EOF>"}},
      {"last field", {"last field", "<EOF>"}},
      {"one\x1aunseen\r\n", {"one", "<EOF>"}},  // byte 26 ends the file
      {"\x1a", {"<EOF>"}},
      {"   ", {"<EOF>"}},
      {"", {"<EOF>"}},
      {",", {"", "<EOF>"}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.fields, TextFields(c.bytes)) << c.bytes;
}

// ---- Number fields ----

TEST(FileNumberField, NumbersAndWhatFollowsThem) {
  struct Case {
    std::string bytes;
    NumberType type;
    double value;
    FieldResult result;
    std::size_t rest;  // where the next read begins
  };
  constexpr auto S = NumberType::Single;
  constexpr auto D = NumberType::Double;
  constexpr auto Ok = FieldResult::Ok;
  const Case cases[] = {
      {" 15 \r\n2", S, 15, Ok, 6},
      {" 15 more text\r\n", S, 15, Ok, 4},        // a blank and more text end the field there
      {"15abc,7", S, 15, Ok, 6},                   // the rest of the field is passed over
      {"15abc more", S, 15, Ok, 6},
      {"15 ,7", S, 15, Ok, 4},
      {"-2.5e2\n", S, -250, Ok, 7},
      {"+.5D1", D, 5, Ok, 5},
      {"1E", S, 1, Ok, 2},
      {"1.234568E+07 \r\n", S, 12345680, Ok, 15},
      {"2000 \r\n", D, 2000, Ok, 7},
      {"0.1", D, 0.1, Ok, 3},
      {"0.1", S, double(0.1f), Ok, 3},
      {"&H1F,", D, 31, Ok, 5},
      {"&hff", S, 255, Ok, 4},
      {"&O17\r\n", D, 15, Ok, 6},
      {"&HFFFF", S, 65535, Ok, 6},
      {"&", S, 0, Ok, 1},
      {"abc\r\nx", S, 0, Ok, 5},                   // no digits: 0, no error
      {"\r\n", S, 0, Ok, 2},
      {"-\r\n", S, 0, Ok, 3},
      {"1E1000000000000000000", D, 0, FieldResult::Overflow, 21},  // 18 exponent digits count
      {"4E38", S, 0, FieldResult::Overflow, 4},
      {"3.4E38", S, double(3.4e38f), Ok, 6},
      {"4E38", D, 4e38, Ok, 4},
      {"1E-50", S, 0, Ok, 5},
      {"0E999999", S, 0, Ok, 8},
      {"   ", S, 0, FieldResult::EndOfFile, 3},
      {"\x1a" "5", S, 0, FieldResult::EndOfFile, 0},
      {"12\x1a" "34", S, 12, Ok, 2},
      // 17 significant digits are converted; the 18th and later are dropped.
      {"1234567890123456789", D, 1234567890123456700.0, Ok, 19},
      {"0.000123456789012345678", D, 0.00012345678901234567, Ok, 23},
  };
  for (const Case& c : cases) {
    std::size_t pos = 0;
    double value = -1;
    FieldResult result = file_read_number_field(c.bytes, pos, c.type, value);
    EXPECT_EQ(c.result, result) << c.bytes;
    EXPECT_EQ(c.value, value) << c.bytes;
    EXPECT_EQ(c.rest, pos) << c.bytes;
  }
}

TEST(FileNumberField, MoreThan256DigitsOverflow) {
  for (std::size_t digits : {256u, 257u}) {
    std::string bytes = "0." + std::string(digits - 2, '0') + "1";
    std::size_t pos = 0;
    double value = -1;
    FieldResult result = file_read_number_field(bytes, pos, NumberType::Double, value);
    EXPECT_EQ(digits > 256 ? FieldResult::Overflow : FieldResult::Ok, result) << digits;
    EXPECT_EQ(digits > 256 ? 0.0 : 1e-255, value) << digits;
    EXPECT_EQ(bytes.size(), pos);
  }
}

// ---- Opening and closing ----

TEST_F(FileTest, OpenFailuresRaiseTheirErrors) {
  WriteFile("Data/Engine.ini", "NORMAL\r\n");
  struct Case {
    const char* name;
    FileMode mode;
    int number;
    int error;
  };
  const Case cases[] = {
      {"Data\\Missing.ini", FileMode::Input, 1, 53},
      {"Nowhere\\Engine.ini", FileMode::Input, 1, 76},
      {"Nowhere\\Settings.inf", FileMode::Output, 1, 76},
      {"Data\\..\\..\\x", FileMode::Input, 1, 76},          // outside the game folder
      {"\\etc\\passwd", FileMode::Input, 1, 76},
      {"C:\\Data\\Engine.ini", FileMode::Input, 1, 76},
      {"Data", FileMode::Input, 1, 53},                     // a folder
      {"", FileMode::Input, 1, 53},
      {"Data\\Engine.ini", FileMode::Input, 0, 52},
      {"Data\\Engine.ini", FileMode::Input, 256, 52},
  };
  for (const Case& c : cases) {
    err_reset();
    file_open(c.name, c.mode, c.number);
    EXPECT_EQ(std::vector<int>{c.error}, LastErrors()) << c.name;
    err_reset();
    file_print(1, "x", false);  // the number stayed unopened
    EXPECT_EQ(std::vector<int>{52}, LastErrors()) << c.name;
  }
}

TEST_F(FileTest, SecondOpenOfANumberIsRefused) {
  WriteFile("a.txt", "1");
  file_open("a.txt", FileMode::Input, 1);
  file_open("b.txt", FileMode::Output, 1);
  EXPECT_EQ(std::vector<int>{55}, LastErrors());
  EXPECT_EQ(1.0, file_input_num(1, NumberType::Single));  // still the first file
  file_close(1);
  file_close(1);  // closing twice does nothing
  file_close(7);
  EXPECT_EQ(std::vector<int>{55}, LastErrors());
}

// Root reads and writes everything, so as root the test runs as the
// unprivileged user.
TEST_F(FileTest, PermissionDenied) {
  auto body = [this] {
    WriteFile("locked.txt", "x");
    ::chmod((folder + "/locked.txt").c_str(), 0);
    file_open("locked.txt", FileMode::Input, 1);
    file_open("locked.txt", FileMode::Output, 1);
    EXPECT_EQ((std::vector<int>{70, 70}), LastErrors());
    // A file that may be written, in a folder that may not: no new file can
    // be made beside it, so it is written in place, as before.
    WriteFile("Fixed/open.txt", "old");
    ::chmod((folder + "/Fixed").c_str(), 0555);
    file_open("Fixed\\open.txt", FileMode::Output, 1);
    file_print(1, "new", false);
    file_close(1);
    ::chmod((folder + "/Fixed").c_str(), 0755);
    EXPECT_EQ((std::vector<int>{70, 70}), LastErrors());
    EXPECT_EQ("new\r\n", ReadFile("Fixed/open.txt"));
  };
  if (!MayBecomeOthers()) return body();
  ::chmod(folder.c_str(), 0777);
  RunAs(Nobody(), body);
}

TEST_F(FileTest, NamesAreFoundInAnyLetterCase) {
  WriteFile("Sounds/Boom.WAV", "RIFF");
  WriteFile("Data/Engine.ini", "INSTALL");
  EXPECT_EQ("Sounds/Boom.WAV", file_resolve("sounds\\boom.wav"));
  EXPECT_EQ("Sounds/Boom.WAV", file_resolve("SOUNDS\\BOOM.wav"));
  EXPECT_EQ("Sounds/new.txt", file_resolve("sounds\\new.txt"));  // kept as written when missing
  EXPECT_EQ("", file_resolve("..\\x"));
  std::string bytes;
  EXPECT_TRUE(file_read_all("DATA\\ENGINE.INI", bytes));
  EXPECT_EQ("INSTALL", bytes);
  EXPECT_FALSE(file_read_all("Data\\None.jpg", bytes));
  EXPECT_FALSE(file_read_all("Data", bytes));
  // An output file goes into the folder that exists, in its spelling.
  file_open("data\\settings.inf", FileMode::Output, 1);
  file_print(1, "15", true);
  file_close();
  EXPECT_EQ("15 \r\n", ReadFile("Data/settings.inf"));
}

// Files that are not plain files in place of game files: the open never
// waits for a writer, and no file is read past a bound that no game file
// comes near. Each then counts as a file that cannot be read or decoded.
TEST_F(FileTest, OddFilesNeitherHoldNorFloodTheReader) {
  ASSERT_EQ(0, ::mkfifo((folder + "/fifo").c_str(), 0644));  // its writer never comes
  ASSERT_EQ(0, ::symlink("/dev/zero", (folder + "/zero").c_str()));
  const int sparse = ::open((folder + "/sparse").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(sparse, 0);
  ASSERT_EQ(0, ::ftruncate(sparse, off_t(2) << 30));  // 2 GB of nothing
  ::close(sparse);
  struct Case {
    const char* name;
    std::vector<int> errors;  // of an input open and one field read
    bool readWhole;           // file_read_all
  };
  const Case cases[] = {
      {"fifo", {62}, true},  // an empty file: the read is past its end
      {"zero", {53, 52}, false},
      {"sparse", {53, 52}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    err_reset();
    file_open(c.name, FileMode::Input, 1);
    std::string text;
    file_input_str(1, text);
    file_close(1);
    EXPECT_EQ(c.errors, LastErrors());
    std::string bytes = "old";
    EXPECT_EQ(c.readWhole, file_read_all(c.name, bytes));
    EXPECT_EQ("", bytes);
    EXPECT_EQ(-1, img_load(c.name));
    EXPECT_EQ(0, snd_open(c.name, "VOL,SYNC"));
  }
}

// ---- Writing and reading ----

TEST_F(FileTest, WrongModeAndUnopenedNumbers) {
  WriteFile("in.txt", "abc\r\n");
  file_open("in.txt", FileMode::Input, 1);
  file_open("out.txt", FileMode::Output, 2);
  std::string text = "unchanged";
  FixedText<4> fixed;
  fixed.assign("keep");
  file_print(1, "x", false);
  file_input_str(2, text);
  file_input_str(3, text);
  file_input_str(3, fixed);
  EXPECT_EQ(0.0, file_input_num(2, NumberType::Single));
  EXPECT_EQ(0.0, file_input_num(3, NumberType::Double));
  EXPECT_EQ((std::vector<int>{54, 54, 52, 52, 54, 52}), LastErrors());
  EXPECT_EQ("unchanged", text);
  EXPECT_EQ("keep", fixed.str());
}

TEST_F(FileTest, ReadingPastTheEnd) {
  WriteFile("short.txt", "7\r\n");
  file_open("short.txt", FileMode::Input, 1);
  EXPECT_EQ(7.0, file_input_num(1, NumberType::Single));
  FixedText<10> name;
  name.assign("someone");
  file_input_str(1, name);
  EXPECT_EQ(0.0, file_input_num(1, NumberType::Double));
  EXPECT_EQ("          ", name.str());
  EXPECT_EQ((std::vector<int>{62, 62}), LastErrors());
}

TEST_F(FileTest, SettingsRoundTrip) {
  // The form the game writes on START, read back as at start-up.
  file_open("Data\\Settings.inf", FileMode::Output, 1);
  EXPECT_EQ(std::vector<int>{76}, LastErrors());  // no Data folder yet
  err_reset();
  WriteFile("Data/.keep", "");
  file_open("Data\\Settings.inf", FileMode::Output, 1);
  file_print(1, " 15", true);
  file_print(1, " 1.234568E+07", true);
  file_print(1, "Player 1  ", false);
  file_print(1, "COMPUTER  ", false);
  file_print(1, " 2000", true);
  file_print(1, "-3", true);
  file_close(1);
  EXPECT_EQ(" 15 \r\n 1.234568E+07 \r\nPlayer 1  \r\nCOMPUTER  \r\n 2000 \r\n-3 \r\n", ReadFile("Data/Settings.inf"));

  file_open("Data\\Settings.inf", FileMode::Input, 1);
  float rounds = float(file_input_num(1, NumberType::Single));
  float loops = float(file_input_num(1, NumberType::Single));
  FixedText<10> player1, player2;
  file_input_str(1, player1);
  file_input_str(1, player2);
  double money1 = file_input_num(1, NumberType::Double);
  double money2 = file_input_num(1, NumberType::Double);
  file_close(1);
  EXPECT_EQ(15.0f, rounds);
  EXPECT_EQ(12345680.0f, loops);
  EXPECT_EQ("Player 1  ", player1.str());
  EXPECT_EQ("COMPUTER  ", player2.str());
  EXPECT_EQ(2000.0, money1);
  EXPECT_EQ(-3.0, money2);
  EXPECT_TRUE(err_history().empty());
}

TEST_F(FileTest, OutputEmptiesAnExistingFile) {
  WriteFile("Data/Engine.ini", "INSTALL\r\nlong label text\r\n");
  file_open("Data\\Engine.ini", FileMode::Output, 1);
  file_print(1, "NORMAL", false);
  file_close();
  EXPECT_EQ("NORMAL\r\n", ReadFile("Data/Engine.ini"));
}

// ---- Writes that fail ----

TEST(FileWriteError, NoRoomIsDiskFullAnythingElseDeviceError) {
  const std::pair<int, int> cases[] = {
      {ENOSPC, 61}, {EFBIG, 61}, {EDQUOT, 61}, {EIO, 57}, {EBADF, 57}, {EPIPE, 57}, {EROFS, 57}, {0, 57},
  };
  for (const auto& [error, number] : cases) EXPECT_EQ(number, file_write_error(error)) << error;
  EXPECT_EQ("Disk full", err_text(61));
  EXPECT_EQ("Device I/O error", err_text(57));
}

// The old file stays whole while the new one is written, and the new one
// takes its place (in the old file's spelling, with its permissions) only
// at the close.
TEST_F(FileTest, OutputReplacesTheOldFileWhenClosed) {
  WriteFile("Data/SETTINGS.INF", "old\r\n");
  ::chmod((folder + "/Data/SETTINGS.INF").c_str(), 0640);
  file_open("Data\\Settings.inf", FileMode::Output, 1);
  file_print(1, "new", false);
  EXPECT_EQ("old\r\n", ReadFile("Data/SETTINGS.INF"));
  file_close(1);
  EXPECT_EQ("new\r\n", ReadFile("Data/SETTINGS.INF"));
  EXPECT_EQ(std::vector<std::string>{"SETTINGS.INF"}, FolderNames(folder + "/Data"));
  struct stat info;
  ASSERT_EQ(0, ::stat((folder + "/Data/SETTINGS.INF").c_str(), &info));
  EXPECT_EQ(0640u, info.st_mode & 07777);
  EXPECT_TRUE(err_history().empty());
}

// Files that are not plain files. A device or a pipe gets the lines as they
// are written, and a sync that it cannot do is no failure; a write that
// fails is reported once, in the routine that wrote, and the file's later
// writes and its close add nothing. A pipe that nobody reads fails at the
// open instead of waiting for a reader. A link to nothing makes the file it
// names and stays a link.
TEST_F(FileTest, DevicesPipesAndLinksToNothing) {
  const std::string LINES = "15 \r\nPlayer 1\r\n2000 \r\n";
  enum class Kind { Device, ReadPipe, UnreadPipe, LinkToNothing };
  struct Case {
    const char* what;
    Kind kind;
    const char* device;
    int error;  // the one error raised in SaveThreeLines (0: none)
  };
  const Case cases[] = {
      {"a device that is always full", Kind::Device, "/dev/full", 61},
      {"a device that takes everything", Kind::Device, "/dev/null", 0},
      {"a pipe that is read", Kind::ReadPipe, "", 0},
      {"a pipe that nobody reads", Kind::UnreadPipe, "", 53},
      {"a link to nothing", Kind::LinkToNothing, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.kind == Kind::Device && !std::filesystem::exists(c.device)) {
      std::printf("skipped \"%s\": no %s here\n", c.what, c.device);
      continue;
    }
    std::filesystem::remove_all(folder + "/Data");
    std::filesystem::remove_all(folder + "/Real");
    std::filesystem::create_directories(folder + "/Data");
    const std::string out = folder + "/Data/Out.inf";
    int reader = -1;
    if (c.kind == Kind::Device) {
      std::filesystem::create_symlink(c.device, out);
    }
    if (c.kind == Kind::LinkToNothing) {
      std::filesystem::create_directories(folder + "/Real");
      std::filesystem::create_symlink("../Real/Made.inf", out);
    }
    if (c.kind == Kind::ReadPipe || c.kind == Kind::UnreadPipe) {
      ASSERT_EQ(0, ::mkfifo(out.c_str(), 0644));
    }
    if (c.kind == Kind::ReadPipe) {
      ASSERT_LE(0, reader = ::open(out.c_str(), O_RDONLY | O_NONBLOCK));
    }
    err_reset();
    if (c.kind == Kind::UnreadPipe) {
      // In a child with a deadline, so that an open that waits for a reader
      // fails the test instead of hanging it.
      std::fflush(nullptr);
      const pid_t child = ::fork();
      ASSERT_LE(0, child);
      if (child == 0) {
        ::alarm(60);
        SaveThreeLines();
        const std::vector<ErrorRecord> errors = err_history();
        // The open's error, then the writes' 52 (the number stayed unopened).
        ::_exit(!errors.empty() && errors[0].where == "SaveThreeLines" ? errors[0].number : 1);
      }
      int status = 0;
      ASSERT_EQ(child, ::waitpid(child, &status, 0));
      ASSERT_TRUE(WIFEXITED(status)) << "the save waited for a reader until signal " << WTERMSIG(status);
      EXPECT_EQ(c.error, WEXITSTATUS(status));
      continue;
    }
    SaveThreeLines();
    const std::vector<ErrorRecord> errors = err_history();
    if (c.error == 0) {
      EXPECT_TRUE(errors.empty()) << errors[0].number;
    } else {
      ASSERT_EQ(1u, errors.size());
      EXPECT_EQ(c.error, errors[0].number);
      EXPECT_EQ("SaveThreeLines", errors[0].where);
    }
    if (c.kind == Kind::ReadPipe) {
      char bytes[256];
      const ssize_t n = ::read(reader, bytes, sizeof bytes);
      ::close(reader);
      EXPECT_EQ(LINES, std::string(bytes, std::size_t(std::max<ssize_t>(n, 0))));
    }
    if (c.kind == Kind::LinkToNothing) {
      EXPECT_TRUE(std::filesystem::is_symlink(out));
      EXPECT_EQ(LINES, ReadFile("Real/Made.inf"));
    }
    std::vector<std::string> expected = {"Out.inf"};
    EXPECT_EQ(expected, FolderNames(folder + "/Data"));
  }
}

// The window closed in the middle of a save: the program ends, the new file
// is removed and the old one stays as it was.
TEST_F(FileTest, AnEndInTheMiddleOfASaveKeepsTheOldFile) {
  WriteFile("Data/Settings.inf", "old\r\n");
  EXPECT_EQ(0, RunGame([] {
              file_open("Data\\Settings.inf", FileMode::Output, 1);
              file_print(1, "new", false);
              check_request_end();
              file_print(1, "cut short", false);
              ADD_FAILURE() << "the end request did not end the program";
            }));
  EXPECT_EQ("old\r\n", ReadFile("Data/Settings.inf"));
  EXPECT_EQ(std::vector<std::string>{"Settings.inf"}, FolderNames(folder + "/Data"));
  EXPECT_TRUE(err_history().empty());
}
