// Text files by number (1 to 255) and the lookup of game file names. An input
// file is read whole when it is opened and then taken apart field by field;
// the two field readers work on a plain byte buffer so that they can be
// driven directly (tests, fuzzing). A byte 26 ends the file wherever it
// stands. An output file is written as a new file beside the one it replaces
// and takes its name only when it is closed complete, so a full disk or a
// program that ends half-way never costs the old file. Where no new file may
// take its place (a folder that may not be written, a file of another user in
// a sticky folder, a new file that could not keep the old one's group), the
// file is written in place, but only at the close and once the new contents
// are known to fit.
#include "platform/file.h"

#include <fcntl.h>
#include <pwd.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/digits.h"
#include "platform/err.h"
#include "platform/check.h"

namespace {

constexpr int MAX_FILE_NUMBER = 255;
constexpr char END_OF_FILE_BYTE = 26;
constexpr std::size_t MAX_NUMBER_DIGITS = 256;
constexpr int SIGNIFICANT_DIGITS = 17;
constexpr int MAX_EXPONENT_DIGITS = 18;

// How an open output file is written.
enum class Output {
  Beside,  // line by line into a new file beside the old one, which it replaces at the close
  Over,    // held until the close, then written over the file itself once it is known to fit
  Stream,  // line by line into the file itself (a device or a pipe)
};

struct OpenFile {
  bool open = false;
  FileMode mode = FileMode::Input;
  std::string bytes;       // input: the whole file
  std::size_t pos = 0;     // input: the next byte to read
  Output output = Output::Beside;
  int fd = -1;             // output: the file being written
  std::string temp;        // output: the new file beside the old one ("" when there is none)
  std::string target;      // output: the file that gets the new contents
  std::string contents;    // output: every line written so far (not kept for a stream)
  int failure = 0;         // output: the errno of a failure still to be reported (no new file could be made)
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

// "No new file may be made (or renamed) here": a folder that may not be
// written, a read-only mount, a sticky folder's file of another user.
bool may_not(int error) { return error == EACCES || error == EPERM || error == EROFS; }

// How the file at a path is to be written, decided from what is there.
struct OutputPlan {
  enum Way {
    Beside,   // a new file beside the old one takes its name at the close
    InPlace,  // the file itself: a device, a pipe, a link to nothing
    Refused,  // the open fails with `error`
  } way = Beside;
  std::string target;     // the file that gets the new contents (for a link, the file it names)
  bool replaces = false;  // an old file is there, and `old` is what it was
  struct stat old {};
  int error = 0;
};

// The errno with which the file refuses to be opened for writing, else 0.
int write_refusal(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  ::close(fd);
  return 0;
}

bool real_path(const std::string& path, std::string& real) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return false;
  real = resolved;
  std::free(resolved);
  return true;
}

OutputPlan plan_output(const std::string& path) {
  OutputPlan plan;
  plan.target = path;
  struct stat link;
  const bool exists = ::stat(path.c_str(), &plan.old) == 0;
  const bool isLink = ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
  plan.replaces = exists && S_ISREG(plan.old.st_mode);
  // A file that may not be written is refused, whatever its folder allows.
  if (plan.replaces) plan.error = write_refusal(path);
  if (plan.error != 0) {
    plan.way = OutputPlan::Refused;
  } else if (exists ? !plan.replaces : isLink) {
    // Devices and pipes are written as they are; so is a link to nothing,
    // which the write creates where it points.
    plan.way = OutputPlan::InPlace;
  } else if (plan.replaces && isLink && !real_path(path, plan.target)) {
    // A link to a file gets its new file beside the file it names, so that
    // the link stays a link; where that name cannot be had, it is written
    // through in place.
    plan.way = OutputPlan::InPlace;
  }
  return plan;
}

// A user who is a member of that group (primary or supplementary); false
// when the user is unknown here.
bool user_in_group(uid_t uid, gid_t gid) {
  std::vector<char> buffer(16384);
  struct passwd entry, *found = nullptr;
  while (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 22))
    buffer.resize(buffer.size() * 4);
  if (!found) return false;
  if (found->pw_gid == gid) return true;
  std::vector<gid_t> groups(64);
  int count = int(groups.size());
  while (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) {
    if (std::size_t(count) <= groups.size()) return false;
    groups.resize(std::size_t(count));
  }
  return std::find(groups.begin(), groups.begin() + count, gid) != groups.begin() + count;
}

// Gives the new file the old one's owner, group and mode; where only root
// may give a file away, the saver owns it with the old group and mode. False
// when the new file would not serve as the old one did: the group or mode
// could not be kept, or the saver or the old owner could not read and write
// it as before.
bool take_over(int fd, const struct stat& old) {
  if (::fchown(fd, old.st_uid, old.st_gid) != 0 && ::fchown(fd, uid_t(-1), old.st_gid) != 0) return false;
  const mode_t mode = old.st_mode & 07777;
  struct stat now;
  if (::fchmod(fd, mode) != 0 || ::fstat(fd, &now) != 0) return false;
  if (now.st_gid != old.st_gid || (now.st_mode & 07777) != mode) return false;
  if (now.st_uid == old.st_uid) return true;
  // The owner's bits now serve the saver, who reads the file at the next
  // start; the old owner keeps what the owner's bits gave only through the
  // group's or everyone's.
  if ((mode & (S_IRUSR | S_IWUSR)) != (S_IRUSR | S_IWUSR)) return false;
  const mode_t asOwner = (mode >> 6) & 6, asGroup = (mode >> 3) & 6, asAnyone = mode & 6;
  mode_t kept = asAnyone;
  if ((asOwner & ~kept) != 0 && user_in_group(old.st_uid, old.st_gid)) kept |= asGroup;
  return (asOwner & ~kept) == 0;
}

// Removes what programs ended in the middle of a save left beside a file:
// only the new files of that file's name whose process no longer runs.
void remove_leftovers(const std::string& folder, const std::string& name) {
  const std::string start = "." + name + ".", end = ".new";
  std::error_code ec;
  const std::filesystem::path dir = folder.empty() ? std::filesystem::path(".") : std::filesystem::path(folder);
  for (std::filesystem::directory_iterator it(dir, ec), last; !ec && it != last; it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    if (entry.size() <= start.size() + end.size() || !entry.starts_with(start) || !entry.ends_with(end)) continue;
    // "<pid>-<counter>" between the two
    const char* first = entry.data() + start.size();
    const char* stop = entry.data() + entry.size() - end.size();
    long pid = 0;
    unsigned long counter = 0;
    auto [dash, pidError] = std::from_chars(first, stop, pid);
    if (pidError != std::errc() || pid <= 0 || dash == first || dash == stop || *dash != '-') continue;
    auto [tail, counterError] = std::from_chars(dash + 1, stop, counter);
    if (counterError != std::errc() || tail != stop || tail == dash + 1) continue;
    if (pid_t(pid) == ::getpid() || ::kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
    ::unlink(it->path().c_str());
  }
}

// A new file in the folder of `target`, under a hidden name that no game
// file has and no other open or program shares.
int open_beside(const std::string& target, OpenFile& file) {
  static unsigned counter = 0;
  const std::string folder = parent_of(target);
  const std::string name = target.substr(folder.empty() ? 0 : folder.size() + 1);
  remove_leftovers(folder, name);
  const std::string prefix = (folder.empty() ? "" : folder + "/") + "." + name + "." + std::to_string(::getpid()) + "-";
  for (int attempt = 0; attempt < 100; attempt++) {
    std::string temp = prefix + std::to_string(counter++) + ".new";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      file.output = Output::Beside;
      file.fd = fd;
      file.temp = temp;
      file.target = target;
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

// The file itself, opened without emptying it: a regular file is held until
// the close, a device or pipe gets each line as it is written.
int open_in_place(const std::string& path, OpenFile& file) {
  file.fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (file.fd < 0) return errno;
  struct stat info;
  file.output = ::fstat(file.fd, &info) == 0 && S_ISREG(info.st_mode) ? Output::Over : Output::Stream;
  file.target = path;
  return 0;
}

// Closes the output and removes its new file: the old file stays.
void drop_output(OpenFile& file) {
  if (file.fd >= 0) ::close(file.fd);
  file.fd = -1;
  if (!file.temp.empty()) ::unlink(file.temp.c_str());
  file.temp.clear();
}

// Opens an output file as planned; the errno of a failed open, else 0.
int start_output(const OutputPlan& plan, OpenFile& file) {
  if (plan.way == OutputPlan::Refused) return plan.error;
  if (plan.way == OutputPlan::InPlace) return open_in_place(plan.target, file);
  int error = open_beside(plan.target, file);
  if (error == 0 && plan.replaces && !take_over(file.fd, plan.old)) {
    // What others could do with the old file, they can do with it still.
    drop_output(file);
    return open_in_place(plan.target, file);
  }
  if (error == 0) return 0;
  // No new file may be made here, or its longer name is too long: the file
  // is written in place.
  if (may_not(error) || error == ENAMETOOLONG) return open_in_place(plan.target, file);
  if (error == ENOENT || error == ENOTDIR) return error;
  // Any other failure (no room, a device error, no file handle left) is
  // reported at the first write or the close, as a failed write is, and
  // the old file stays.
  file.output = Output::Beside;
  file.failure = error;
  return 0;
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

// A write, sync or close failed: the new file goes and the error is raised,
// once for the file.
void fail_output(OpenFile& file, int error, std::source_location where) {
  drop_output(file);
  file.failed = true;
  file.failure = 0;
  err_raise(file_write_error(error), where);
}

// The held contents over the file itself, once they are known to fit: within
// the file-size limit and with their room on the disk reserved. Until then
// the old contents stay as they are.
int write_over(OpenFile& file) {
  const std::string& bytes = file.contents;
  const off_t length = off_t(bytes.size());
  rlimit limit;
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && bytes.size() > limit.rlim_cur)
    return EFBIG;
  // The room is reserved without changing the file's length. A file system
  // that cannot reserve is written all the same.
  if (length > 0 && ::fallocate(file.fd, FALLOC_FL_KEEP_SIZE, 0, length) != 0 && errno != EOPNOTSUPP &&
      errno != ENOSYS)
    return errno;
  if (int error = write_all(file.fd, bytes)) return error;
  if (::ftruncate(file.fd, length) != 0) return errno;
  return 0;
}

// The bytes reach the disk, then the new file takes the old one's name; the
// errno of a failure, else 0.
int finish_output(OpenFile& file) {
  if (file.failure != 0) return file.failure;
  if (file.output == Output::Over) {
    if (int error = write_over(file)) return error;
  }
  // Pipes and devices cannot be synced (EINVAL); that is no failure.
  if (::fsync(file.fd) != 0 && errno != EINVAL && errno != EROFS) return errno;
  const int fd = file.fd;
  file.fd = -1;
  if (::close(fd) != 0 && errno != EINTR) return errno;
  if (file.output != Output::Beside) return 0;
  if (::rename(file.temp.c_str(), file.target.c_str()) != 0) {
    const int error = errno;
    if (!may_not(error)) return error;
    // A file that may be written but not replaced (another user's, in a
    // sticky folder): its new contents go in place.
    drop_output(file);
    if (int openError = open_in_place(file.target, file)) return openError;
    file.output = Output::Over;
    return finish_output(file);
  }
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
    if (int error = start_output(plan_output(path), file)) return err_raise(open_error(error, path), where);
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
  check_point();
  if (!valid_number(number) || !files[number].open) return err_raise(ERR_BAD_FILE_NAME_OR_NUMBER, where);
  OpenFile& file = files[number];
  if (file.mode != FileMode::Output) return err_raise(ERR_BAD_FILE_MODE, where);
  if (file.failed) return;
  if (file.failure != 0) return fail_output(file, file.failure, where);
  std::string line = text;
  if (trailingBlank) line += ' ';
  line += "\r\n";
  if (file.output != Output::Stream) file.contents += line;
  if (file.output == Output::Over) return;
  if (int error = write_all(file.fd, line)) fail_output(file, error, where);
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
