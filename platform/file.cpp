// Text files by number (1 to 255) and the lookup of game file names. An input
// file is read whole when it is opened and then taken apart field by field;
// the two field readers work on a plain byte buffer so that they can be
// driven directly (tests, fuzzing). A byte 26 ends the file wherever it
// stands. An output file is written as a new file beside the one it replaces
// and takes its name only when it is closed complete, so a full disk or a
// program that ends half-way never costs the old file.
#include "platform/file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/digits.h"
#include "platform/err.h"
#include "platform/check.h"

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
  int fd = -1;             // output: the file being written
  std::string temp;        // output: the new file beside the old one ("" when written in place)
  std::string target;      // output: the name the new file takes at the close
  int failure = 0;         // output: the errno of a failure still to be reported (no room for a new file)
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

bool read_whole(const std::string& path, std::string& bytes, int& error) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    error = errno;
    return false;
  }
  bytes.clear();
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
  bool ok = !std::ferror(f);
  error = ok ? 0 : EIO;
  std::fclose(f);
  return ok;
}

// ---- Output files ----

bool no_room(int error) { return error == ENOSPC || error == EFBIG || error == EDQUOT; }

// A write past the file-size limit then fails with EFBIG, which is reported
// as "Disk full", instead of ending the program (what SIGXFSZ does unless it
// is ignored or handled).
void ignore_file_size_signal() {
  static bool done = false;
  if (done) return;
  done = true;
  struct sigaction current {};
  if (::sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) ::signal(SIGXFSZ, SIG_IGN);
}

// The file itself, emptied: for what cannot be replaced by a new file.
int open_in_place(const std::string& path, OpenFile& file) {
  file.fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  return file.fd < 0 ? errno : 0;
}

// A new file in the folder of `target`, under a hidden name that no game
// file has and no other open or program shares.
int open_beside(const std::string& target, OpenFile& file) {
  static unsigned counter = 0;
  const std::string folder = parent_of(target);
  const std::string prefix = (folder.empty() ? "" : folder + "/") + "." +
                             target.substr(folder.empty() ? 0 : folder.size() + 1) + "." +
                             std::to_string(::getpid()) + "-";
  for (int attempt = 0; attempt < 100; attempt++) {
    std::string temp = prefix + std::to_string(counter++) + ".new";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      file.fd = fd;
      file.temp = temp;
      file.target = target;
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

// Opens an output file; the errno of a failed open, else 0. The open is
// refused exactly where emptying the file in place would have been.
int open_output(const std::string& path, OpenFile& file) {
  ignore_file_size_signal();
  struct stat info, link;
  const bool exists = ::stat(path.c_str(), &info) == 0;
  const bool isLink = ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
  // Devices and pipes are written as they are; so is a link to nothing,
  // which the write creates where it points.
  if ((exists && !S_ISREG(info.st_mode)) || (!exists && isLink)) return open_in_place(path, file);
  std::string target = path;
  if (exists) {
    // A file that may not be written is refused as before.
    int probe = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (probe < 0) return errno;
    ::close(probe);
    if (isLink) {
      // The new file replaces the file that the link names, beside it, and
      // the link stays.
      char* real = ::realpath(path.c_str(), nullptr);
      if (!real) return open_in_place(path, file);
      target = real;
      std::free(real);
    }
  }
  int error = open_beside(target, file);
  if (error == 0) {
    if (exists) {
      // The new file keeps the old one's permissions (and, where allowed,
      // owner and group).
      ::fchmod(file.fd, info.st_mode & 07777);
      if (::fchown(file.fd, info.st_uid, info.st_gid) != 0) {
        // Only root may give a file away; the new file is then the writer's.
      }
    }
    return 0;
  }
  // No room for even an empty new file: reported at the first write, as a
  // full disk is, and the old file stays.
  if (no_room(error)) {
    file.failure = error;
    return 0;
  }
  // A folder where no new file can be made (a file that may be written in a
  // folder that may not): the file is emptied and written in place.
  return open_in_place(path, file);
}

int write_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    done += std::size_t(n);
  }
  return 0;
}

// Closes the output and removes its new file: the old file stays.
void drop_output(OpenFile& file) {
  if (file.fd >= 0) ::close(file.fd);
  file.fd = -1;
  if (!file.temp.empty()) ::unlink(file.temp.c_str());
  file.temp.clear();
}

// A write, sync or close failed: the new file goes and the error is raised,
// once for the file.
void fail_output(OpenFile& file, int error, std::source_location where) {
  drop_output(file);
  file.failed = true;
  file.failure = 0;
  err_raise(file_write_error(error), where);
}

// The bytes reach the disk, then the new file takes the old one's name; the
// errno of a failure, else 0.
int finish_output(OpenFile& file) {
  if (file.failure != 0) return file.failure;
  // Pipes and devices cannot be synced (EINVAL); that is no failure.
  if (::fsync(file.fd) != 0 && errno != EINVAL && errno != EROFS) return errno;
  const int fd = file.fd;
  file.fd = -1;
  if (::close(fd) != 0 && errno != EINTR) return errno;
  if (file.temp.empty()) return 0;
  if (::rename(file.temp.c_str(), file.target.c_str()) != 0) return errno;
  file.temp.clear();
  // The new name on the disk too. The file is in place by now, so a failure
  // here is not reported.
  const std::string folder = parent_of(file.target);
  int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return 0;
}

}  // namespace

int file_write_error(int error) { return no_room(error) ? ERR_DISK_FULL : ERR_DEVICE_IO; }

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
  sys_check();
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
    if (int error = open_output(path, file)) return err_raise(open_error(error, path), where);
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
    if (int error = finish_output(file)) fail_output(file, error, where);
  }
  drop_output(file);
  file = OpenFile{};
}

void file_abandon() {
  for (OpenFile& file : files) {
    drop_output(file);
    file = OpenFile{};
  }
}

void file_print(int number, const std::string& text, bool trailingBlank, std::source_location where) {
  sys_check();
  if (!valid_number(number) || !files[number].open) return err_raise(ERR_BAD_FILE_NAME_OR_NUMBER, where);
  OpenFile& file = files[number];
  if (file.mode != FileMode::Output) return err_raise(ERR_BAD_FILE_MODE, where);
  if (file.failed) return;
  if (file.failure != 0) return fail_output(file, file.failure, where);
  std::string line = text;
  if (trailingBlank) line += ' ';
  line += "\r\n";
  if (int error = write_all(file.fd, line)) fail_output(file, error, where);
}

bool file_input_str_checked(int number, std::string& target, std::source_location where) {
  sys_check();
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
  sys_check();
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
