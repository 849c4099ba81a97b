// Text files by number (1 to 255) and the lookup of game file names. An input
// file is read whole when it is opened and then taken apart field by field;
// the two field readers work on a plain byte buffer so that they can be
// driven directly (tests, fuzzing). A byte 26 ends the file wherever it
// stands. An output file is written by file_output.cpp, which keeps the old
// file until the new contents are complete; here its failures become the
// game's error numbers, raised once per file.
#include "platform/file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "platform/digits.h"
#include "platform/err.h"
#include "platform/check.h"
#include "platform/file_output.h"

namespace {

constexpr int MAX_FILE_NUMBER = 255;
constexpr char END_OF_FILE_BYTE = 26;
constexpr std::size_t MAX_NUMBER_DIGITS = 256;
constexpr int SIGNIFICANT_DIGITS = 17;
constexpr int MAX_EXPONENT_DIGITS = 18;

struct OpenFile {
  bool open = false;
  FileMode mode = FileMode::Input;
  std::string bytes;       // input: the whole file
  std::size_t pos = 0;     // input: the next byte to read
  Output output;           // output: how and where it is written
  bool failed = false;     // output: a failure was reported; the file's writes do nothing
};

OpenFile files[MAX_FILE_NUMBER + 1];

bool valid_number(int number) { return number >= 1 && number <= MAX_FILE_NUMBER; }

// ---- Field reading helpers ----

bool at_end(const std::string& bytes, std::size_t pos) {
  return pos >= bytes.size() || bytes[pos] == END_OF_FILE_BYTE;
}

bool is_line_end(char c) { return c == '\r' || c == '\n'; }

// One line end: CR LF, LF CR, CR or LF.
void consume_line_end(const std::string& bytes, std::size_t& pos) {
  char first = bytes[pos++];
  char pair = first == '\r' ? '\n' : '\r';
  if (!at_end(bytes, pos) && bytes[pos] == pair) pos++;
}

// A comma or one line end, if one stands at pos.
void consume_separator(const std::string& bytes, std::size_t& pos) {
  if (at_end(bytes, pos)) return;
  if (bytes[pos] == ',') {
    pos++;
  } else if (is_line_end(bytes[pos])) {
    consume_line_end(bytes, pos);
  }
}

// Reads the number at pos; pos ends at the first character that is not part
// of it. False on overflow (too many digits or beyond the target's range).
bool read_number(const std::string& bytes, std::size_t& pos, NumberType type, double& value) {
  value = 0;
  if (!at_end(bytes, pos + 1) && bytes[pos] == '&') {
    if (int base = ampersand_base(bytes[pos + 1])) {
      pos += 2;
      // A byte 26 is no digit, so the digits end at the end of the file too.
      long double v;
      std::size_t digits = read_digits(std::string_view(bytes).substr(pos), base, v);
      pos += digits;
      if (digits > MAX_NUMBER_DIGITS) return false;
      long double limit = type == NumberType::Single ? 3.4028234663852886e38L : 1.7976931348623157e308L;
      if (v > limit) return false;
      value = type == NumberType::Single ? double(float(v)) : double(v);
      return true;
    }
  }
  bool negative = false;
  if (!at_end(bytes, pos) && (bytes[pos] == '-' || bytes[pos] == '+')) {
    negative = bytes[pos] == '-';
    pos++;
  }
  // The significant digits (leading zeros dropped, at most 17 kept) and the
  // power of ten that the last kept digit stands for.
  std::string significant;
  long long scale = 0;
  std::size_t digits = 0;
  bool seenPoint = false;
  while (!at_end(bytes, pos)) {
    char c = bytes[pos];
    if (is_decimal_digit(c)) {
      digits++;
      if (significant.empty() && c == '0') {
        if (seenPoint) scale--;
      } else if (int(significant.size()) < SIGNIFICANT_DIGITS) {
        significant += c;
        if (seenPoint) scale--;
      } else if (!seenPoint) {
        scale++;
      }
    } else if (c == '.' && !seenPoint) {
      seenPoint = true;
    } else {
      break;
    }
    pos++;
  }
  if (digits > 0 && !at_end(bytes, pos) &&
      (bytes[pos] == 'E' || bytes[pos] == 'e' || bytes[pos] == 'D' || bytes[pos] == 'd')) {
    pos++;
    bool expNegative = false;
    if (!at_end(bytes, pos) && (bytes[pos] == '-' || bytes[pos] == '+')) {
      expNegative = bytes[pos] == '-';
      pos++;
    }
    long long exponent = 0;
    int expDigits = 0;
    while (expDigits < MAX_EXPONENT_DIGITS && !at_end(bytes, pos) && is_decimal_digit(bytes[pos])) {
      exponent = exponent * 10 + (bytes[pos] - '0');
      expDigits++;
      pos++;
    }
    scale += expNegative ? -exponent : exponent;
  }
  if (digits > MAX_NUMBER_DIGITS) return false;
  if (significant.empty()) return true;  // no digits, or only zeros: 0
  scale = std::clamp(scale, -100000LL, 100000LL);
  std::string text = (negative ? "-" : "") + significant + "e" + std::to_string(scale);
  if (type == NumberType::Single) {
    float f = std::strtof(text.c_str(), nullptr);
    if (std::isinf(f)) return false;
    value = double(f);
  } else {
    double d = std::strtod(text.c_str(), nullptr);
    if (std::isinf(d)) return false;
    value = d;
  }
  value += 0.0;  // no negative zero
  return true;
}

// ---- File names ----

bool equal_any_case(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); i++) {
    unsigned char x = a[i], y = b[i];
    if (std::tolower(x) != std::tolower(y)) return false;
  }
  return true;
}

// The entry of a folder that matches the name in any letter case: the exact
// name when it exists, else the first match in sorted order.
bool match_in_folder(const std::string& folder, const std::string& name, std::string& found) {
  std::error_code ec;
  std::filesystem::path dir = folder.empty() ? std::filesystem::path(".") : std::filesystem::path(folder);
  if (std::filesystem::exists(dir / name, ec)) {
    found = name;
    return true;
  }
  std::string best;
  bool any = false;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string entry = it->path().filename().string();
    if (equal_any_case(entry, name) && (!any || entry < best)) {
      best = entry;
      any = true;
    }
  }
  if (any) found = best;
  return any;
}

// The host path of a game file name; false when the name is refused (an
// absolute name or a ".." part: game files stay inside the game folder).
bool resolve_checked(const std::string& gameName, std::string& path) {
  path.clear();
  if (gameName.empty()) return true;
  if (gameName[0] == '\\' || gameName[0] == '/') return false;
  if (gameName.size() >= 2 && gameName[1] == ':') return false;
  bool matching = true;
  std::size_t start = 0;
  while (start <= gameName.size()) {
    std::size_t stop = gameName.find_first_of("\\/", start);
    if (stop == std::string::npos) stop = gameName.size();
    std::string part = gameName.substr(start, stop - start);
    start = stop + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") return false;
    std::string found = part;
    if (matching) matching = match_in_folder(path, part, found);
    path += (path.empty() ? "" : "/") + found;
  }
  return true;
}

bool is_folder(const std::string& path) {
  struct stat info;
  return ::stat(path.empty() ? "." : path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string parent_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The error number for a failed open of that path.
int open_error(int error, const std::string& path) {
  if (error == EACCES || error == EPERM || error == EROFS) return ERR_PERMISSION_DENIED;
  if (error == ENOTDIR) return ERR_PATH_NOT_FOUND;
  if (error == ENOENT && !path.empty() && !is_folder(parent_of(path))) return ERR_PATH_NOT_FOUND;
  return ERR_FILE_NOT_FOUND;
}

// No game file comes near this many bytes. A file above it (a link to a
// device that never ends, a sparse file of gigabytes) counts as one that
// cannot be read: a plain file by its size before anything is read, any other
// as soon as the bytes read pass it.
constexpr std::size_t MAX_READ_BYTES = std::size_t(256) << 20;

// The rest of an open file, at most MAX_READ_BYTES; the errno of a failure
// (EFBIG above the bound), else 0.
int read_bounded(int fd, std::string& bytes) {
  struct stat info;
  if (::fstat(fd, &info) != 0) return EIO;
  const bool plain = S_ISREG(info.st_mode);
  if (plain && std::uint64_t(info.st_size) > MAX_READ_BYTES) return EFBIG;
  // The open did not wait for a writer; the reads wait for one that is there.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return EIO;
  bytes.assign(plain ? std::size_t(info.st_size) : 0, '\0');
  std::size_t size = 0;
  char more[65536];
  for (;;) {
    // Into the bytes while the size leaves room, then into `more`: the end,
    // or bytes that the size did not tell of.
    const bool room = size < bytes.size();
    const ssize_t n = room ? ::read(fd, bytes.data() + size, bytes.size() - size) : ::read(fd, more, sizeof more);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return EIO;
    if (n == 0) break;
    if (!room) {
      if (size + std::size_t(n) > MAX_READ_BYTES) return EFBIG;
      bytes.resize(std::min(MAX_READ_BYTES, std::max(2 * size, size + std::size_t(n))));
      std::copy_n(more, n, bytes.data() + size);
    }
    size += std::size_t(n);
  }
  bytes.resize(size);
  return 0;
}

// Reads a whole file. The open never waits for a writer, so a FIFO that
// nobody writes reads as an empty file.
bool read_whole(const std::string& path, std::string& bytes, int& error) {
  bytes.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return false;
  }
  error = read_bounded(fd, bytes);
  ::close(fd);
  if (error != 0) std::string().swap(bytes);
  return error == 0;
}

// ---- Output files ----

bool no_room(int error) { return error == ENOSPC || error == EFBIG || error == EDQUOT; }

// A write, sync or close failed: the new file goes and the error is raised,
// once for the file.
void fail_output(OpenFile& file, int error, std::source_location where) {
  output_drop(file.output);
  file.failed = true;
  err_raise(file_write_error(error), where);
}

}  // namespace

int file_write_error(int error) { return no_room(error) ? ERR_DISK_FULL : ERR_DEVICE_IO; }

void file_ignore_size_signal() {
  struct sigaction current {};
  if (::sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) ::signal(SIGXFSZ, SIG_IGN);
}

// ---- Field readers ----

FieldResult file_read_text_field(const std::string& bytes, std::size_t& pos, std::string& text) {
  text.clear();
  while (!at_end(bytes, pos) && (bytes[pos] == ' ' || bytes[pos] == '\t')) pos++;
  if (at_end(bytes, pos)) return FieldResult::EndOfFile;
  if (bytes[pos] == '"') {
    std::size_t start = ++pos;
    while (!at_end(bytes, pos) && bytes[pos] != '"') pos++;
    text = bytes.substr(start, pos - start);
    if (!at_end(bytes, pos)) pos++;  // the closing quote
    while (!at_end(bytes, pos) && bytes[pos] != ',' && !is_line_end(bytes[pos])) pos++;
  } else {
    std::size_t start = pos;
    while (!at_end(bytes, pos) && bytes[pos] != ',' && !is_line_end(bytes[pos])) pos++;
    text = bytes.substr(start, pos - start);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
  }
  consume_separator(bytes, pos);
  return FieldResult::Ok;
}

FieldResult file_read_number_field(const std::string& bytes, std::size_t& pos, NumberType type, double& value) {
  value = 0;
  while (!at_end(bytes, pos) && bytes[pos] == ' ') pos++;
  if (at_end(bytes, pos)) return FieldResult::EndOfFile;
  bool fits = read_number(bytes, pos, type, value);
  if (!fits) value = 0;
  // The rest of the field is passed over, but a blank followed by more text
  // on the line ends the field and leaves that text for the next read.
  while (!at_end(bytes, pos)) {
    char c = bytes[pos];
    if (c == ',' || is_line_end(c)) {
      consume_separator(bytes, pos);
      break;
    }
    if (c == ' ') {
      std::size_t next = pos;
      while (!at_end(bytes, next) && bytes[next] == ' ') next++;
      pos = next;
      if (!at_end(bytes, pos)) {
        if (bytes[pos] == ',' || is_line_end(bytes[pos])) consume_separator(bytes, pos);
      }
      break;
    }
    pos++;
  }
  return fits ? FieldResult::Ok : FieldResult::Overflow;
}

// ---- Names ----

std::string file_resolve(const std::string& gameName) {
  std::string path;
  if (!resolve_checked(gameName, path)) return "";
  return path;
}

bool file_read_all(const std::string& gameName, std::string& bytes) {
  std::string path;
  if (!resolve_checked(gameName, path) || path.empty()) return false;
  int error;
  return is_folder(path) ? false : read_whole(path, bytes, error);
}

// ---- Operations ----

void file_open(const std::string& fileName, FileMode mode, int number, std::source_location where) {
  check_point();
  if (!valid_number(number)) return err_raise(ERR_BAD_FILE_NAME_OR_NUMBER, where);
  OpenFile& file = files[number];
  if (file.open) return err_raise(ERR_FILE_ALREADY_OPEN, where);
  std::string path;
  if (!resolve_checked(fileName, path)) return err_raise(ERR_PATH_NOT_FOUND, where);
  if (path.empty()) return err_raise(ERR_FILE_NOT_FOUND, where);
  if (mode == FileMode::Input) {
    int error = 0;
    if (is_folder(path)) return err_raise(ERR_FILE_NOT_FOUND, where);
    if (!read_whole(path, file.bytes, error)) return err_raise(open_error(error, path), where);
    file.pos = 0;
  } else {
    if (is_folder(path)) return err_raise(ERR_FILE_NOT_FOUND, where);
    file_ignore_size_signal();
    if (int error = output_open(path, file.output)) return err_raise(open_error(error, path), where);
  }
  file.mode = mode;
  file.open = true;
}

void file_close(int number, std::source_location where) {
  if (number == -1) {
    for (int n = 1; n <= MAX_FILE_NUMBER; n++) file_close(n, where);
    return;
  }
  if (!valid_number(number) || !files[number].open) return;
  OpenFile& file = files[number];
  if (file.mode == FileMode::Output && !file.failed) {
    if (int error = output_finish(file.output)) fail_output(file, error, where);
  }
  output_drop(file.output);
  file = OpenFile{};
}

void file_abandon() {
  for (OpenFile& file : files) {
    output_drop(file.output);
    file = OpenFile{};
  }
}

void file_print(int number, const std::string& text, bool trailingBlank, std::source_location where) {
  check_point();
  if (!valid_number(number) || !files[number].open) return err_raise(ERR_BAD_FILE_NAME_OR_NUMBER, where);
  OpenFile& file = files[number];
  if (file.mode != FileMode::Output) return err_raise(ERR_BAD_FILE_MODE, where);
  if (file.failed) return;
  std::string line = text;
  if (trailingBlank) line += ' ';
  line += "\r\n";
  if (int error = output_write(file.output, line)) fail_output(file, error, where);
}

bool file_input_str_checked(int number, std::string& target, std::source_location where) {
  check_point();
  if (!valid_number(number) || !files[number].open) {
    err_raise(ERR_BAD_FILE_NAME_OR_NUMBER, where);
    return false;
  }
  OpenFile& file = files[number];
  if (file.mode != FileMode::Input) {
    err_raise(ERR_BAD_FILE_MODE, where);
    return false;
  }
  if (file_read_text_field(file.bytes, file.pos, target) == FieldResult::EndOfFile) {
    err_raise(ERR_INPUT_PAST_END, where);
  }
  return true;
}

void file_input_str(int number, std::string& target, std::source_location where) {
  std::string text;
  if (file_input_str_checked(number, text, where)) target = text;
}

double file_input_num(int number, NumberType type, std::source_location where) {
  check_point();
  if (!valid_number(number) || !files[number].open) {
    err_raise(ERR_BAD_FILE_NAME_OR_NUMBER, where);
    return 0;
  }
  OpenFile& file = files[number];
  if (file.mode != FileMode::Input) {
    err_raise(ERR_BAD_FILE_MODE, where);
    return 0;
  }
  double value = 0;
  FieldResult result = file_read_number_field(file.bytes, file.pos, type, value);
  if (result == FieldResult::EndOfFile) err_raise(ERR_INPUT_PAST_END, where);
  if (result == FieldResult::Overflow) err_raise(ERR_OVERFLOW, where);
  return value;
}
