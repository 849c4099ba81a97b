// Output files: how each is opened, written and put in place. output_open
// decides once, from top to bottom, how the file is written: what stands at
// the name is opened first, as it is (a file that may not be written is
// refused there); a link to nothing, a device or pipe, a file with more than
// one name, and a link whose file cannot be named are written in place; any
// other file gets a new file beside it (held by a lock while it is written,
// so that the next save's removal of leftovers passes it by), unless the new
// file cannot serve as the old one did (take_over: owner, group, extended
// attributes, mode), and then it too is written in place. output_finish
// writes in place under the file's lock once the contents are known to fit
// (write_over), makes the bytes safe on the disk, gives the new file the
// name, and has one late fallback: a new file whose rename is refused has its
// contents written over the file itself (write_in_place_instead).
#include "platform/file_output.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

namespace {

// How long a save waits for another that writes the same file in place.
constexpr int LOCK_WAIT_STEP_MS = 10;
constexpr int LOCK_WAIT_STEPS = 3000;

std::string folder_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// "No new file may be made (or renamed) here": a folder that may not be
// written, a read-only mount, a sticky folder's file of another user.
bool may_not(int error) { return error == EACCES || error == EPERM || error == EROFS; }

// A rename that no new file can make, though the file itself may be written:
// refused (may_not), a file that is a mount of its own (a container's
// configuration, EBUSY), or a name on another file system (EXDEV).
bool rename_refused(int error) { return may_not(error) || error == EBUSY || error == EXDEV; }

// The file that stands at the path, opened for writing as it is: without
// O_CREAT, which a sticky folder refuses for another user's file under the
// kernel's protected_regular rule, and without waiting, so that a pipe
// nobody reads fails (ENXIO) instead of hanging. The descriptor, or -1 with
// errno set.
int open_existing(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

bool real_path(const std::string& path, std::string& real) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return false;
  real = resolved;
  std::free(resolved);
  return true;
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

// The names of a file's extended attributes, its access list among them
// ("system.posix_acl_access"); false when they cannot be read. A file system
// without them has none.
bool attribute_names(int fd, std::vector<std::string>& names) {
  names.clear();
  std::string list;
  for (;;) {
    const ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size < 0) return errno == ENOTSUP;
    list.resize(std::size_t(size));
    const ssize_t got = size == 0 ? 0 : ::flistxattr(fd, list.data(), list.size());
    if (got < 0 && errno == ERANGE) continue;  // it grew meanwhile
    if (got < 0) return false;
    list.resize(std::size_t(got));
    break;
  }
  for (std::size_t start = 0; start < list.size();) {
    const std::size_t stop = std::min(list.find('\0', start), list.size());
    if (stop > start) names.push_back(list.substr(start, stop - start));
    start = stop + 1;
  }
  return true;
}

// The value of one extended attribute; false when the file has none of that
// name or it cannot be read.
bool attribute_value(int fd, const std::string& name, std::string& value) {
  for (;;) {
    const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
    if (size < 0) return false;
    value.resize(std::size_t(size));
    const ssize_t got = size == 0 ? 0 : ::fgetxattr(fd, name.c_str(), value.data(), value.size());
    if (got < 0 && errno == ERANGE) continue;
    if (got < 0) return false;
    value.resize(std::size_t(got));
    return true;
  }
}

// Gives the new file exactly the old one's extended attributes: its access
// list (which says what more users and groups may do) and the others; one
// that the folder gave the new file and the old one lacks is taken away.
// False when one could not be read, given or taken away. `accessList` tells
// whether the old file has an access list.
bool copy_attributes(int from, int to, bool& accessList) {
  std::vector<std::string> names, present;
  if (!attribute_names(from, names) || !attribute_names(to, present)) return false;
  accessList = std::find(names.begin(), names.end(), "system.posix_acl_access") != names.end();
  for (const std::string& name : names) {
    std::string value, already;
    if (!attribute_value(from, name, value)) return false;
    if (attribute_value(to, name, already) && already == value) continue;
    if (::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0) return false;
  }
  for (const std::string& name : present) {
    if (std::find(names.begin(), names.end(), name) == names.end() && ::fremovexattr(to, name.c_str()) != 0) return false;
  }
  return true;
}

// Gives the new file (fd) the old one's owner, group, extended attributes
// and mode; where only root may give a file away, the saver owns it with the
// old group, attributes and mode. `oldFd` is the old file, open. False when
// the new file would not serve as the old one did: the group, attributes or
// mode could not be kept, or the saver or the old owner could not read and
// write it as before.
bool take_over(int fd, int oldFd, const struct stat& old) {
  if (::fchown(fd, old.st_uid, old.st_gid) != 0 && ::fchown(fd, uid_t(-1), old.st_gid) != 0) return false;
  bool accessList = false;
  if (!copy_attributes(oldFd, fd, accessList)) return false;
  // The mode last: with an access list its group bits are the list's mask.
  const mode_t mode = old.st_mode & 07777;
  struct stat now;
  if (::fchmod(fd, mode) != 0 || ::fstat(fd, &now) != 0) return false;
  if (now.st_gid != old.st_gid || (now.st_mode & 07777) != mode) return false;
  if (now.st_uid == old.st_uid) return true;
  // An access list gives the owner's entry to the new owner, the saver, and
  // what it lets the old owner do cannot be told from the mode: such a file
  // keeps its owner, written in place.
  if (accessList) return false;
  // The owner's bits now serve the saver, who reads the file at the next
  // start; the old owner keeps what the owner's bits gave only through the
  // group's or everyone's.
  if ((mode & (S_IRUSR | S_IWUSR)) != (S_IRUSR | S_IWUSR)) return false;
  const mode_t asOwner = (mode >> 6) & 6, asGroup = (mode >> 3) & 6, asAnyone = mode & 6;
  mode_t kept = asAnyone;
  if ((asOwner & ~kept) != 0 && user_in_group(old.st_uid, old.st_gid)) kept |= asGroup;
  return (asOwner & ~kept) == 0;
}

// The same file: what a descriptor has open is what the name names.
bool same_file(int fd, const std::string& path) {
  struct stat open, named;
  return ::fstat(fd, &open) == 0 && ::stat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
         open.st_ino == named.st_ino;
}

// A whole-file lock of the open file description: it holds against every
// other open of the file, in this process or another, in any PID namespace,
// and goes with the description's last close, also when the program is
// killed. False when another holds a lock that stands against it (errno
// EAGAIN), or the lock cannot be had (errno set).
bool lock_whole(int fd, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

bool lock_conflicts(int error) { return error == EAGAIN || error == EACCES; }

// Removes what programs ended in the middle of a save left beside a file:
// the new files of that file's name that no save holds any more. A save
// holds its new file with a write lock while it writes it (hold_new), so a
// leftover is one on which a read lock can be had; while that lock is held,
// the leftover is removed. A new file that cannot be opened or locked here
// is left alone, as is every name of another shape.
void remove_leftovers(const std::string& folder, const std::string& name) {
  const std::string start = "." + name + ".", end = ".new";
  std::error_code ec;
  const std::filesystem::path dir = folder.empty() ? std::filesystem::path(".") : std::filesystem::path(folder);
  for (std::filesystem::directory_iterator it(dir, ec), last; !ec && it != last; it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    if (entry.size() <= start.size() + end.size() || !entry.starts_with(start) || !entry.ends_with(end)) continue;
    // "<pid>-<counter>" between the two: the name of a new file of a save
    const char* first = entry.data() + start.size();
    const char* stop = entry.data() + entry.size() - end.size();
    long pid = 0;
    unsigned long counter = 0;
    auto [dash, pidError] = std::from_chars(first, stop, pid);
    if (pidError != std::errc() || pid <= 0 || dash == first || dash == stop || *dash != '-') continue;
    auto [tail, counterError] = std::from_chars(dash + 1, stop, counter);
    if (counterError != std::errc() || tail != stop || tail == dash + 1) continue;
    const std::string path = it->path().string();
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat info;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && lock_whole(fd, F_RDLCK) && same_file(fd, path))
      ::unlink(path.c_str());
    ::close(fd);
  }
}

// Holds a new file for its save: a write lock on it for as long as it is
// open (open_beside keeps it open until it has its name). False when a next save's check took it in the moment after it was
// made (that save removes it), or the name no longer names it. A file
// system without such locks holds nothing, and there a next save's check
// cannot take the file either, so it stays.
bool hold_new(int fd, const std::string& path) {
  if (!lock_whole(fd, F_WRLCK) && lock_conflicts(errno)) return false;
  return same_file(fd, path);
}

// A new file in the folder of the target, under a hidden name that no game
// file has and no other open or program shares, held for the save.
int open_beside(Output& out) {
  static unsigned counter = 0;
  const std::string folder = folder_of(out.target);
  const std::string name = out.target.substr(folder.empty() ? 0 : folder.size() + 1);
  remove_leftovers(folder, name);
  const std::string prefix = (folder.empty() ? "" : folder + "/") + "." + name + "." + std::to_string(::getpid()) + "-";
  for (int attempt = 0; attempt < 100; attempt++) {
    std::string temp = prefix + std::to_string(counter++) + ".new";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return errno;
    if (fd < 0) continue;
    if (!hold_new(fd, temp)) {
      ::close(fd);
      continue;
    }
    out.way = OutputWay::Beside;
    out.fd = fd;
    out.temp = temp;
    // The lock goes with the open's last descriptor: this one keeps it past
    // the close that ends the writing, until the file has its name.
    out.hold = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (out.hold >= 0) return 0;
    const int error = errno;
    output_drop(out);
    return error;
  }
  return EEXIST;
}

// Writes the file itself through fd, a descriptor of it opened for writing:
// a regular file is held until the finish, a device or pipe gets each write
// as it comes.
int write_through(Output& out, int fd) {
  struct stat info;
  out.fd = fd;
  out.way = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? OutputWay::Over : OutputWay::Stream;
  return 0;
}

// The file itself, opened without emptying it (created where a link to
// nothing points); the errno of a failed open, else 0.
int open_in_place(Output& out, bool create) {
  const int fd = create ? ::open(out.target.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666)
                        : open_existing(out.target);
  return fd < 0 ? errno : write_through(out, fd);
}

int write_all(int fd, std::string_view bytes) {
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

// Takes the file's write lock for writing it in place, waiting while another
// save writes it in place (it holds the lock until its bytes are on the disk
// and it has closed the file), so that the two are written one after the
// other. A save that still holds it after LOCK_WAIT_STEPS waits has stopped:
// EBUSY. A file system without such locks is written unlocked.
int lock_for_writing(int fd) {
  for (int step = 0;; step++) {
    if (lock_whole(fd, F_WRLCK) || !lock_conflicts(errno)) return 0;
    if (step == LOCK_WAIT_STEPS) return EBUSY;
    std::this_thread::sleep_for(std::chrono::milliseconds(LOCK_WAIT_STEP_MS));
  }
}

// The held contents over the file itself, under its lock and once they are
// known to fit: within the file-size limit and with their room on the disk
// reserved. Until then the old contents stay as they are.
int write_over(Output& out) {
  if (int error = lock_for_writing(out.fd)) return error;
  const std::string& bytes = out.contents;
  const off_t length = off_t(bytes.size());
  rlimit limit;
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && bytes.size() > limit.rlim_cur)
    return EFBIG;
  // The room is reserved without changing the file's length. A file system
  // that cannot reserve is written all the same.
  if (length > 0 && ::fallocate(out.fd, FALLOC_FL_KEEP_SIZE, 0, length) != 0 && errno != EOPNOTSUPP &&
      errno != ENOSYS)
    return errno;
  if (int error = write_all(out.fd, bytes)) return error;
  if (::ftruncate(out.fd, length) != 0) return errno;
  return 0;
}

// The bytes on the disk, then the file closed; the errno of a failure.
int sync_and_close(Output& out) {
  // Pipes and devices cannot be synced (EINVAL); that is no failure.
  if (::fsync(out.fd) != 0 && errno != EINVAL && errno != EROFS) return errno;
  const int fd = out.fd;
  out.fd = -1;
  if (::close(fd) != 0 && errno != EINTR) return errno;
  return 0;
}

// The late fallback: the new file is complete but cannot take the name (a
// file that may be written but not replaced, another user's in a sticky
// folder, or a mount of one file), so its contents go over the file itself.
int write_in_place_instead(Output& out) {
  output_drop(out);
  if (int error = open_in_place(out, false)) return error;
  out.way = OutputWay::Over;
  if (int error = write_over(out)) return error;
  return sync_and_close(out);
}

// The new name on the disk too. The file is in place by now, so a failure
// here is not reported.
void sync_folder(const std::string& path) {
  const std::string folder = folder_of(path);
  int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

}  // namespace

int output_open(const std::string& path, Output& out) {
  out = Output{};
  out.target = path;
  struct stat link, old;
  const bool isLink = ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
  // What stands at the name is opened first, as it is: a file that may not
  // be written is refused, whatever its folder allows.
  const int fd = open_existing(path);
  if (fd < 0 && errno != ENOENT) return errno;
  // A link to nothing: the write creates the file where it points, and the
  // link stays.
  if (fd < 0 && isLink) return open_in_place(out, true);
  // Devices and pipes are written as they are.
  if (fd >= 0 && (::fstat(fd, &old) != 0 || !S_ISREG(old.st_mode))) return write_through(out, fd);
  // A file with more names than this one keeps them all: it is written in
  // place, as editors do.
  if (fd >= 0 && old.st_nlink > 1) return write_through(out, fd);
  // A link to a file gets its new file beside the file it names, so that the
  // link stays a link; where that name cannot be had, it is written through
  // in place.
  if (fd >= 0 && isLink && !real_path(path, out.target)) return write_through(out, fd);
  const int error = open_beside(out);
  if (error == 0 && (fd < 0 || take_over(out.fd, fd, old))) {
    if (fd >= 0) ::close(fd);
    return 0;
  }
  // A new file that would not serve as the old one did (what others could do
  // with the old file, they can do with it still), no new file allowed here,
  // or its longer name too long: the file is written in place.
  if (error == 0 || may_not(error) || error == ENAMETOOLONG) {
    output_drop(out);
    return fd >= 0 ? write_through(out, fd) : open_in_place(out, true);
  }
  if (fd >= 0) ::close(fd);
  if (error == ENOENT || error == ENOTDIR) return error;
  // Any other failure (no room, a device error, no file handle left) is
  // reported at the first write or the finish, as a failed write is, and the
  // old file stays.
  out.failure = error;
  return 0;
}

int output_write(Output& out, std::string_view bytes) {
  if (out.failure != 0) return out.failure;
  if (out.way != OutputWay::Stream) out.contents += bytes;
  if (out.way == OutputWay::Over) return 0;
  return write_all(out.fd, bytes);
}

int output_finish(Output& out) {
  if (out.failure != 0) return out.failure;
  if (out.way == OutputWay::Over) {
    if (int error = write_over(out)) return error;
  }
  if (int error = sync_and_close(out)) return error;
  if (out.way != OutputWay::Beside) return 0;
  if (::rename(out.temp.c_str(), out.target.c_str()) != 0) {
    const int error = errno;
    return rename_refused(error) ? write_in_place_instead(out) : error;
  }
  out.temp.clear();
  ::close(out.hold);
  out.hold = -1;
  sync_folder(out.target);
  return 0;
}

void output_drop(Output& out) {
  if (out.fd >= 0) ::close(out.fd);
  out.fd = -1;
  if (out.hold >= 0) ::close(out.hold);
  out.hold = -1;
  if (!out.temp.empty()) ::unlink(out.temp.c_str());
  out.temp.clear();
}
