// Saving an output file when things go wrong: a failure injected at each
// system call of a save (of the settings or a screenshot), another save in
// the middle of one, files shared by a group or in a sticky folder (written
// as another user), mounts of one file, second names, extended attributes
// and access lists, the leftovers of ended saves (also from another PID
// namespace), and a file-size limit at start-up.
//
// The failures are injected by defining the C library's calls in this test
// program: the platform's calls bind to these, which forward to the next
// definition (the C library's, or a sanitizer's) unless a failure is armed.
#undef _FORTIFY_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/err.h"
#include "platform/file.h"
#include "platform/gfx.h"
#include "tests/support/other_user.h"
#include "tests/support/platform_fixture.h"

// ---- Injected failures ----

namespace {

enum class Call { Create, Write, Reserve, Sync, Close, Rename };

constexpr int SHORT = -1;      // as an armed error: the write takes half its bytes, without an error
constexpr int MEANWHILE = -2;  // as an armed error: `meanwhile` runs after the write, or before the rename

struct Fault {
  Call call;
  int nth;    // the nth call of that kind in the save, from 1
  int error;  // its errno, SHORT or MEANWHILE
};

// What the calls of a save did, while one is recorded. Only calls on the
// files a save opens for writing and on the folders it opens count (a close
// only once the file was written, reserved or synced); the rest of the
// program's calls pass untouched.
struct Recorder {
  bool on = false;
  std::vector<Fault> faults;
  int counts[6] = {};
  std::map<int, bool> files;  // descriptor: written to
  std::set<int> folders;
  std::vector<std::string> log;  // "open", "create", "write", ..., "sync folder"; a failed call ends in "!"
};

// Function-local, for the calls made before main.
Recorder& recorder() {
  static Recorder r;
  return r;
}
std::mutex recorderMutex;  // the wrappers may run on any thread

// What runs at a call armed with MEANWHILE, in the middle of the save.
std::function<void(Call)> meanwhile;

// Where a save that finds a file locked against its write says so (once),
// while it is set.
int lockBusyPipe = -1;

// Counts a call of that kind that concerns the save; the errno (or SHORT)
// armed for it, 0 for none and for calls that do not count.
int next_fault(Call call, bool counted) {
  Recorder& r = recorder();
  if (!counted) return 0;
  int n = ++r.counts[int(call)];
  for (const Fault& f : r.faults)
    if (f.call == call && f.nth == n) return f.error;
  return 0;
}

void log_call(const std::string& what, bool failed) { recorder().log.push_back(what + (failed ? "!" : "")); }

// For a call that either fails as armed or goes on: logs it when it counts
// and gives the armed errno (0: make the real call).
int logged_fault(Call call, const char* what, bool counted) {
  int error = next_fault(call, counted);
  if (counted) log_call(what, error != 0);
  return error;
}

// Where fs.protected_regular may not be set, its stock rule (2) for this
// program's opens: an open with O_CREAT of an existing file in a sticky
// folder that is world-writable, or group-writable, fails with EACCES unless
// the caller or the folder's owner owns the file.
bool stockRuleInjected = false;

bool refused_by_stock_rule(const char* path, int flags) {
  if (!stockRuleInjected || !(flags & O_CREAT) || (flags & O_EXCL)) return false;
  struct stat file, folder;
  const std::string name = path, parent = name.find('/') == std::string::npos ? "." : name.substr(0, name.rfind('/'));
  if (::stat(path, &file) != 0 || !S_ISREG(file.st_mode) || ::stat(parent.c_str(), &folder) != 0) return false;
  if (!(folder.st_mode & S_ISVTX) || file.st_uid == folder.st_uid || file.st_uid == ::geteuid()) return false;
  return (folder.st_mode & (S_IWOTH | S_IWGRP)) != 0;
}

template <typename F>
F next_definition(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

// Records the calls of one save with these faults armed.
class Recording {
 public:
  explicit Recording(std::vector<Fault> faults) {
    Recorder& r = recorder();
    std::lock_guard<std::mutex> lock(recorderMutex);
    r = {};
    r.faults = std::move(faults);
    r.on = true;
  }
  ~Recording() {
    std::lock_guard<std::mutex> lock(recorderMutex);
    recorder().on = false;
  }
  std::vector<std::string> log() const {
    std::lock_guard<std::mutex> lock(recorderMutex);
    return recorder().log;
  }
};

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
  static auto next = next_definition<int (*)(const char*, int, ...)>("open");
  mode_t mode = 0;
  if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list args;
    va_start(args, flags);
    mode = mode_t(va_arg(args, int));
    va_end(args);
  }
  if (refused_by_stock_rule(path, flags)) {
    errno = EACCES;
    return -1;
  }
  Recorder& r = recorder();
  std::lock_guard<std::mutex> lock(recorderMutex);
  const bool writes = r.on && (flags & O_ACCMODE) != O_RDONLY, creates = writes && (flags & O_CREAT);
  if (int error = next_fault(Call::Create, creates)) {
    log_call("create", true);
    errno = error;
    return -1;
  }
  int fd = next(path, flags, mode);
  if (writes) log_call(creates ? "create" : "open", fd < 0);
  if (writes && fd >= 0) r.files[fd] = false;
  if (r.on && (flags & O_DIRECTORY) && fd >= 0) r.folders.insert(fd);
  return fd;
}

extern "C" ssize_t write(int fd, const void* bytes, size_t count) {
  static auto next = next_definition<ssize_t (*)(int, const void*, size_t)>("write");
  int error = 0;
  {
    std::lock_guard<std::mutex> lock(recorderMutex);
    Recorder& r = recorder();
    const bool counted = r.on && r.files.count(fd);
    error = next_fault(Call::Write, counted);
    if (counted) log_call(error == SHORT ? "write short" : "write", error != 0 && error != SHORT);
    if (counted) r.files[fd] = true;
  }
  if (error == SHORT) return next(fd, bytes, count > 1 ? count / 2 : count);
  if (error == MEANWHILE) {
    const ssize_t written = next(fd, bytes, count);
    meanwhile(Call::Write);
    return written;
  }
  if (error) {
    errno = error;
    return -1;
  }
  return next(fd, bytes, count);
}

// The groups of one user as the group list of a large site gives them: the
// user's own group, 64 others, and last `manyGroupsLast`.
std::string manyGroupsUser;
gid_t manyGroupsLast = 0;

extern "C" int getgrouplist(const char* user, gid_t group, gid_t* groups, int* count) {
  static auto next = next_definition<int (*)(const char*, gid_t, gid_t*, int*)>("getgrouplist");
  if (manyGroupsUser.empty() || manyGroupsUser != user) return next(user, group, groups, count);
  std::vector<gid_t> all = {group};
  for (gid_t other = 50000; other < 50064; other++) all.push_back(other);
  all.push_back(manyGroupsLast);
  const int room = *count;
  *count = int(all.size());
  if (room < *count) return -1;
  std::copy(all.begin(), all.end(), groups);
  return *count;
}

extern "C" int fcntl(int fd, int command, ...) {
  static auto next = next_definition<int (*)(int, int, ...)>("fcntl");
  va_list args;
  va_start(args, command);
  void* argument = va_arg(args, void*);  // every command's argument fits (as the C library reads it)
  va_end(args);
  const int result = next(fd, command, argument);
  if (result != 0 && errno == EAGAIN && command == F_OFD_SETLK && lockBusyPipe >= 0 &&
      static_cast<struct flock*>(argument)->l_type == F_WRLCK) {
    (void)!next_definition<ssize_t (*)(int, const void*, size_t)>("write")(lockBusyPipe, "b", 1);
    lockBusyPipe = -1;
    errno = EAGAIN;
  }
  return result;
}

extern "C" int fallocate(int fd, int mode, off_t offset, off_t length) {
  static auto next = next_definition<int (*)(int, int, off_t, off_t)>("fallocate");
  Recorder& r = recorder();
  std::lock_guard<std::mutex> lock(recorderMutex);
  if (r.on && r.files.count(fd)) r.files[fd] = true;
  if (int error = logged_fault(Call::Reserve, "reserve", r.on && r.files.count(fd))) {
    errno = error;
    return -1;
  }
  return next(fd, mode, offset, length);
}

extern "C" int fsync(int fd) {
  static auto next = next_definition<int (*)(int)>("fsync");
  Recorder& r = recorder();
  std::lock_guard<std::mutex> lock(recorderMutex);
  if (r.on && r.folders.count(fd)) log_call("sync folder", false);
  if (r.on && r.files.count(fd)) r.files[fd] = true;
  if (int error = logged_fault(Call::Sync, "sync", r.on && r.files.count(fd))) {
    errno = error;
    return -1;
  }
  return next(fd);
}

extern "C" int close(int fd) {
  static auto next = next_definition<int (*)(int)>("close");
  int error = 0;
  {
    std::lock_guard<std::mutex> lock(recorderMutex);
    Recorder& r = recorder();
    const bool counted = r.on && r.files.count(fd) && r.files[fd];
    error = next_fault(Call::Close, counted);
    if (counted) log_call("close", error != 0);
    r.files.erase(fd);
    r.folders.erase(fd);
  }
  // A close that fails has closed the file all the same (as on Linux).
  int result = next(fd);
  if (error) {
    errno = error;
    return -1;
  }
  return result;
}

extern "C" int rename(const char* from, const char* to) noexcept {
  static auto next = next_definition<int (*)(const char*, const char*)>("rename");
  Recorder& r = recorder();
  std::unique_lock<std::mutex> lock(recorderMutex);
  const int error = next_fault(Call::Rename, r.on);
  if (error == MEANWHILE) {
    lock.unlock();
    meanwhile(Call::Rename);
    lock.lock();
  } else if (error) {
    log_call("rename", true);
    errno = error;
    return -1;
  }
  int result = next(from, to);
  if (r.on) log_call("rename", result != 0);
  return result;
}

// ---- The save ----

namespace {

const std::string OLD = " 3 \r\n 200 \r\nAlice     \r\nBob       \r\n 100 \r\n 50 \r\n";
const std::string NEW = " 15 \r\nPlayer 1  \r\n 2000 \r\n";

std::string Errors() {
  std::string text;
  for (const ErrorRecord& e : err_history()) text += std::to_string(e.number) + " in " + e.where + "; ";
  return text;
}

std::string Joined(const std::vector<std::string>& log) {
  std::string text;
  for (const std::string& s : log) text += s + ", ";
  return text;
}

// The position of the last entry that is `what`, or -1.
int LastAt(const std::vector<std::string>& log, const std::string& what) {
  for (int i = int(log.size()) - 1; i >= 0; i--)
    if (log[i] == what) return i;
  return -1;
}

// A save that went through made its bytes safe before they counted: after
// the last write the file was synced and then closed, and a new file that
// took the old one's name had its folder synced after the rename.
void ExpectSyncedInOrder(const std::vector<std::string>& log) {
  int write = std::max(LastAt(log, "write"), LastAt(log, "write short"));
  int sync = LastAt(log, "sync"), close = LastAt(log, "close"), rename = LastAt(log, "rename");
  EXPECT_LT(write, sync) << Joined(log);
  EXPECT_LT(sync, close) << Joined(log);
  if (rename >= 0) {
    EXPECT_LT(close, rename) << Joined(log);
    EXPECT_LT(rename, LastAt(log, "sync folder")) << Joined(log);
  }
}

// Why this machine refuses a mount of one file inside a mount namespace of
// its own ("" when it allows it), tried in a child on a file of the folder.
std::string MountRefused(const std::string& folder) {
  const std::string file = folder + "/mount-probe";
  std::ofstream(file) << "probe";
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    const bool done = ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                      ::mount(file.c_str(), file.c_str(), nullptr, MS_BIND, nullptr) == 0;
    ::_exit(done ? 0 : errno);
  }
  int status = 0;
  const bool waited = child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status);
  std::filesystem::remove(file);
  if (!waited) return "the mount could not be tried";
  if (WEXITSTATUS(status) == 0) return "";
  return std::string("this machine refuses a mount namespace with a mount of one file: ") +
         std::strerror(WEXITSTATUS(status));
}

// A user's name ("" when unknown).
std::string UserName(uid_t uid) {
  const passwd* entry = ::getpwuid(uid);
  return entry ? entry->pw_name : "";
}

// An access list as the kernel keeps it in "system.posix_acl_access": the
// entries (tag, permissions, id) in the order the kernel wants them.
struct AclEntry {
  uint16_t tag;  // 1 the owner, 2 a user, 4 the group, 8 a group, 0x10 the mask, 0x20 everyone else
  uint16_t permissions;
  uint32_t id = uint32_t(-1);
};
std::string AccessList(const std::vector<AclEntry>& entries) {
  std::string bytes;
  auto put = [&bytes](uint32_t value, int size) {
    for (int i = 0; i < size; i++) bytes += char((value >> (8 * i)) & 255);
  };
  put(2, 4);  // the format's version
  for (const AclEntry& e : entries) put(e.tag, 2), put(e.permissions, 2), put(e.id, 4);
  return bytes;
}

// An extended attribute of a file ("" when it has none).
std::string Attribute(const std::string& path, const char* name) {
  char value[256];
  const ssize_t size = ::getxattr(path.c_str(), name, value, sizeof value);
  return size < 0 ? std::string() : std::string(value, std::size_t(size));
}

// In a mount namespace of this process's own (so that nothing shows outside
// it), the file `from` mounted over the file `onto`.
void MountOneFile(const std::string& from, const std::string& onto) {
  ASSERT_EQ(0, ::unshare(CLONE_NEWNS)) << std::strerror(errno);
  ASSERT_EQ(0, ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr)) << std::strerror(errno);
  ASSERT_EQ(0, ::mount(from.c_str(), onto.c_str(), nullptr, MS_BIND, nullptr)) << std::strerror(errno);
}

}  // namespace

// What START writes, in three lines (outside the namespace, so that an error
// names it plainly).
static void SaveSettings() {
  file_open("Data\\Settings.inf", FileMode::Output, 1);
  file_print(1, " 15", true);
  file_print(1, "Player 1  ", false);
  file_print(1, " 2000", true);
  file_close(1);
}

// Another save of the same file, longer, under another number.
static void SaveAnother() {
  file_open("Data\\Settings.inf", FileMode::Output, 2);
  for (const char* line : {" 7", "Someone   ", "Else      ", " 1", " 2"}) file_print(2, line, line[0] == ' ');
  file_close(2);
}
const std::string ANOTHER = " 7 \r\nSomeone   \r\nElse      \r\n 1 \r\n 2 \r\n";

using SaveTest = PlatformTest;

// Each run ends in one of two ways: the complete new file and no error, or
// the old file byte for byte and the error once, in the routine that saved;
// either way with nothing left beside the file, its owner, group and mode
// kept, and a link to it still a link. A screenshot written over the file
// ends the same ways, reported as written or not.
TEST_F(SaveTest, AFailureAtAnyCallKeepsTheOldFileAndIsReportedOnce) {
  struct Case {
    const char* what;
    std::vector<Fault> faults;
    int error;  // 0: the new file is in place; else the old file stays and this is raised
    bool written = false;  // in place, the bytes were written before the failure: the new file and the error
    bool another = false;  // another save writes in place meanwhile (MEANWHILE): its file is the one that stays
    bool lines = false;    // a fault in a later line's write, or another save: not for a screenshot (one write)
  };
  const Case cases[] = {
      {"no failure", {}, 0},
      {"create: device error", {{Call::Create, 1, EIO}}, 57},
      {"create: disk full", {{Call::Create, 1, ENOSPC}}, 61},
      {"create: quota", {{Call::Create, 1, EDQUOT}}, 61},
      {"create: no file handle", {{Call::Create, 1, EMFILE}}, 57},
      {"create: a symbolic link loop", {{Call::Create, 1, ELOOP}}, 57},
      {"create refused: in place", {{Call::Create, 1, EACCES}}, 0},
      {"create refused, in place: no room", {{Call::Create, 1, EACCES}, {Call::Reserve, 1, ENOSPC}}, 61},
      {"create refused, in place: quota", {{Call::Create, 1, EPERM}, {Call::Reserve, 1, EDQUOT}}, 61},
      {"create refused, in place: no reserving here", {{Call::Create, 1, EROFS}, {Call::Reserve, 1, EOPNOTSUPP}}, 0},
      {"create refused, in place: sync error", {{Call::Create, 1, EACCES}, {Call::Sync, 1, EIO}}, 57, true},
      {"create refused, in place: the write fails", {{Call::Create, 1, EACCES}, {Call::Write, 1, EIO}}, 57},
      {"create refused, in place: another save in place meanwhile",
       {{Call::Create, 1, EACCES}, {Call::Write, 1, MEANWHILE}}, 0, false, true, true},
      {"write 1: disk full", {{Call::Write, 1, ENOSPC}}, 61},
      {"write 2: device error", {{Call::Write, 2, EIO}}, 57, false, false, true},
      {"write 3: quota", {{Call::Write, 3, EDQUOT}}, 61, false, false, true},
      {"write 1: refused", {{Call::Write, 1, EACCES}}, 57},
      {"short writes", {{Call::Write, 1, SHORT}, {Call::Write, 3, SHORT}}, 0},
      {"a short write, then disk full", {{Call::Write, 1, SHORT}, {Call::Write, 2, ENOSPC}}, 61},
      {"sync: device error", {{Call::Sync, 1, EIO}}, 57},
      {"sync: disk full", {{Call::Sync, 1, ENOSPC}}, 61},
      {"close: device error", {{Call::Close, 1, EIO}}, 57},
      {"close: quota", {{Call::Close, 1, EDQUOT}}, 61},
      {"rename: device error", {{Call::Rename, 1, EIO}}, 57},
      {"rename: disk full", {{Call::Rename, 1, ENOSPC}}, 61},
      {"rename: another save beside, whole, before it", {{Call::Rename, 1, MEANWHILE}}, 0},
      {"rename refused: in place", {{Call::Rename, 1, EPERM}}, 0},
      {"rename of a mount of one file: in place", {{Call::Rename, 1, EBUSY}}, 0},
      {"rename to another file system: in place", {{Call::Rename, 1, EXDEV}}, 0},
      {"rename refused, in place: no room", {{Call::Rename, 1, EACCES}, {Call::Reserve, 1, ENOSPC}}, 61},
      {"rename refused, in place: sync error", {{Call::Rename, 1, EPERM}, {Call::Sync, 2, EIO}}, 57, true},
  };
  // As root the old file belongs to another user, whose owner and group the
  // new one must take.
  UserIds owner{::geteuid(), ::getegid(), {}};
  if (MayBecomeOthers()) {
    ASSERT_TRUE(SomeOtherUser(owner));
  }
  // Another save of the file in the middle of this one. After this one's
  // write in place it finds the file locked, waits (and says so), and
  // writes after this one. Before this one's rename it saves beside, whole,
  // and must leave this one's new file alone.
  pid_t another = -1;
  meanwhile = [&another](Call at) {
    int busy[2] = {-1, -1};
    if (at == Call::Write) {
      const int fd = ::open("Data/Settings.inf", O_RDONLY);
      struct flock lock {};
      lock.l_type = F_RDLCK;
      EXPECT_TRUE(fd >= 0 && ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type == F_WRLCK)
          << "the file is not locked while it is written in place";
      ::close(fd);
      ASSERT_EQ(0, ::pipe(busy));
    }
    std::fflush(nullptr);
    another = ::fork();
    if (another == 0) {
      if (at == Call::Write) {
        ::close(busy[0]);
        file_abandon();  // this save's file (written in place, nothing beside) is not the other's
        lockBusyPipe = busy[1];
      }
      err_reset();
      {
        Recording recording(at == Call::Write ? std::vector<Fault>{{Call::Create, 1, EACCES}} : std::vector<Fault>{});
        SaveAnother();
      }
      ::_exit(err_history().empty() ? 0 : 1);
    }
    if (at == Call::Rename) {
      int status = 0;
      ASSERT_EQ(another, ::waitpid(another, &status, 0));
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other save failed";
      return;
    }
    ::close(busy[1]);
    char byte = 0;
    EXPECT_EQ(1, ::read(busy[0], &byte, 1)) << "the other save did not wait for this one's writing";
    ::close(busy[0]);
  };
  // A screenshot's bytes, as a save without faults writes them.
  const PictureHandle picture = img_new(7, 5, 32);
  gfx_set_dest(picture);
  gfx_line(1, 1, 5, 3, 0xFF20A040u, LINE_FILLED_BOX);
  ASSERT_TRUE(img_save_png(picture, "shot.png"));
  const std::string SHOT = ReadFile("shot.png");
  for (const int variant : {0, 1, 2, 3}) {
    const bool throughALink = variant & 1, shot = variant & 2;
    for (const Case& c : cases) {
      if (shot && c.lines) continue;
      SCOPED_TRACE(std::string(c.what) + (throughALink ? ", through a link" : "") + (shot ? ", a screenshot" : ""));
      std::filesystem::remove_all(folder + "/Data");
      std::filesystem::remove_all(folder + "/Real");
      const std::string file = throughALink ? "Real/Settings.inf" : "Data/Settings.inf";
      WriteFile(file, OLD);
      std::filesystem::create_directories(folder + "/Data");
      if (throughALink) std::filesystem::create_symlink("../Real/Settings.inf", folder + "/Data/Settings.inf");
      ASSERT_EQ(0, ::chown(file.c_str(), owner.uid, owner.gid));
      ASSERT_EQ(0, ::chmod(file.c_str(), 0640));
      err_reset();
      std::vector<std::string> log;
      bool shotWritten = false;
      {
        Recording recording(c.faults);
        if (shot) {
          shotWritten = img_save_png(picture, "Data/Settings.inf");
        } else {
          SaveSettings();
        }
        log = recording.log();
      }
      const std::string& saved = shot ? SHOT : NEW;
      if (c.another) {
        int status = 0;
        ASSERT_EQ(another, ::waitpid(another, &status, 0));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other save failed";
      }
      if (c.error == 0) {
        EXPECT_EQ(c.another ? ANOTHER : saved, ReadFile("Data/Settings.inf")) << Joined(log);
        EXPECT_EQ("", Errors()) << Joined(log);
        ExpectSyncedInOrder(log);
      } else {
        EXPECT_EQ(c.written ? saved : OLD, ReadFile("Data/Settings.inf")) << Joined(log);
        EXPECT_EQ(shot ? "" : std::to_string(c.error) + " in SaveSettings; ", Errors()) << Joined(log);
      }
      if (shot) {
        EXPECT_EQ(c.error == 0, shotWritten) << Joined(log);
      }
      const std::vector<std::string> alone = {"Settings.inf"};
      EXPECT_EQ(alone, FolderNames(folder + "/Data"));
      if (throughALink) {
        EXPECT_EQ(alone, FolderNames(folder + "/Real"));
      }
      struct stat info;
      ASSERT_EQ(0, ::stat(file.c_str(), &info));
      EXPECT_EQ(owner.uid, info.st_uid);
      EXPECT_EQ(owner.gid, info.st_gid);
      EXPECT_EQ(0640u, info.st_mode & 07777);
      ASSERT_EQ(0, ::lstat("Data/Settings.inf", &info));
      EXPECT_EQ(throughALink, S_ISLNK(info.st_mode));
    }
  }
  meanwhile = nullptr;
}

// ---- Files of other users, saved as another user ----

namespace {

// The stock rule for files in sticky folders while it lives: the kernel's
// fs.protected_regular at 2, as a stock system has it, set back afterwards;
// where it may not be set, the rule injected into this program's opens.
class StockStickyRule {
 public:
  StockStickyRule() {
    previous = Sysctl();
    set = !previous.empty() && SetSysctl("2") && Sysctl() == "2";
    stockRuleInjected = !set;
  }
  ~StockStickyRule() {
    if (set) {
      EXPECT_TRUE(SetSysctl(previous)) << "fs.protected_regular could not be set back to " << previous;
    }
    stockRuleInjected = false;
  }

 private:
  static constexpr const char* SYSCTL = "/proc/sys/fs/protected_regular";
  static std::string Sysctl() {
    std::ifstream in(SYSCTL);
    std::string value;
    in >> value;
    return value;
  }
  static bool SetSysctl(const std::string& value) {
    std::ofstream out(SYSCTL);
    out << value << "\n";
    out.close();
    return bool(out);
  }
  std::string previous;
  bool set = false;
};

}  // namespace

// A settings file of one user, saved by another (the unprivileged user, in
// the file's group or not): the save goes beside the file where the new one
// can keep the group, extended attributes and mode and serve the old owner
// as before, else in place; a sticky folder's file of another user is
// written in place, also under a stock system's rule for such files, and so
// are a mount of one file and a file with a second name; the old file stays
// where the save cannot fit. Afterwards both the old owner and the saver can
// save again, and the file has the mode, attributes and access list it had.
TEST_F(SaveTest, FilesOfOtherUsersStayUsableByEveryoneWhoCouldWriteThem) {
  if (!MayBecomeOthers()) GTEST_SKIP() << "only root can make files of other users and become them";
  // What else the file or its folder has.
  enum class Setup {
    Plain,
    StockRule,  // the stock system's rule for sticky folders (StockStickyRule)
    BindMount,  // Data/Settings.inf is a mount of Host/Settings.inf, as a container has it
    HardLink,   // Host/Settings.inf is a second name of Data/Settings.inf
    Attribute,  // the file has an extended attribute of a user's own ("user.quorl6")
    AccessList, // the file's access list lets the saver write it and holds the group to reading
    FolderList, // the folder's default access list would let another user write its new files
    ManyGroups, // the file's group is the old owner's last of more than 64 (FAR_GROUP)
  };
  UserIds owner;
  ASSERT_TRUE(SomeOtherUser(owner));
  const gid_t group = owner.gid;
  const uid_t UNKNOWN = 4321;  // no such user here: whether it is in the group cannot be known
  struct Case {
    const char* what;
    mode_t folderMode;
    bool folderOfRoot;  // root's, in the file's group (else the owner's)
    uid_t fileOwner;
    mode_t fileMode;
    bool saverInGroup;
    rlim_t room;
    int error;    // the first error of the save (0: none)
    bool beside;  // the new file is the saver's (else the old one was written in place)
    Setup setup = Setup::Plain;
  };
  constexpr rlim_t ANY = RLIM_INFINITY;
  const Case cases[] = {
      {"a shared group", 0775, false, owner.uid, 0664, true, ANY, 0, true},
      {"a saver outside the file's group", 0777, false, owner.uid, 0666, false, ANY, 0, false},
      {"an old owner not known to be in the group", 0775, false, UNKNOWN, 0664, true, ANY, 0, false},
      {"a file the saver may not write", 0777, false, owner.uid, 0644, true, ANY, 70, false},
      {"a sticky folder", 01777, true, owner.uid, 0664, true, ANY, 0, false},
      {"a sticky folder without room", 01777, true, owner.uid, 0664, true, 8, 61, false},
      {"a folder that may not be written", 0555, false, owner.uid, 0666, false, ANY, 0, false},
      {"a folder that may not be written, without room", 0555, false, owner.uid, 0666, false, 8, 61, false},
      {"a sticky folder, stock rule", 01777, true, owner.uid, 0664, true, ANY, 0, false, Setup::StockRule},
      {"a group's sticky folder, stock rule", 01775, true, owner.uid, 0664, true, ANY, 0, false, Setup::StockRule},
      {"a mount of one file", 0775, false, owner.uid, 0664, true, ANY, 0, false, Setup::BindMount},
      {"a file with a second name", 0775, false, owner.uid, 0664, true, ANY, 0, false, Setup::HardLink},
      {"a file with an attribute", 0775, false, owner.uid, 0664, true, ANY, 0, true, Setup::Attribute},
      // Its mode shows the list's mask in the group's bits: 0664, though the
      // group may only read. A new file of the saver's would leave the old
      // owner only the group's reading; the old owner's saves keep the list.
      {"a file that an access list lets the saver write", 0775, false, owner.uid, 0664, true, ANY, 0, false,
       Setup::AccessList},
      {"a folder that gives new files an access list", 0775, false, owner.uid, 0664, true, ANY, 0, true,
       Setup::FolderList},
      {"a file whose owner may only write it", 0775, false, owner.uid, 0266, true, ANY, 0, false},
      {"an old owner in the file's group among more than 64", 0775, false, owner.uid, 0664, true, ANY, 0, true,
       Setup::ManyGroups},
  };
  const gid_t FAR_GROUP = 4343;
  const UserIds saver = Nobody({});
  const std::string LIST = AccessList({{1, 6}, {2, 6, uint32_t(saver.uid)}, {4, 4}, {0x10, 6}, {0x20, 4}});
  const std::string FOLDER_LIST = AccessList({{1, 7}, {2, 7, UNKNOWN}, {4, 5}, {0x10, 7}, {0x20, 5}});
  const char* const ACL = "system.posix_acl_access";
  const std::string mountRefused = MountRefused(folder);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.setup == Setup::BindMount && !mountRefused.empty()) {
      std::printf("skipped \"%s\": %s\n", c.what, mountRefused.c_str());
      continue;
    }
    std::filesystem::remove_all(folder + "/Data");
    std::filesystem::remove_all(folder + "/Host");
    // The file that the saves show in (for a mount, the file mounted).
    const std::string file = c.setup == Setup::BindMount ? "Host/Settings.inf" : "Data/Settings.inf";
    WriteFile(file, OLD);
    WriteFile("Data/Settings.inf", c.setup == Setup::BindMount ? "under the mount" : OLD);
    if (c.setup == Setup::HardLink) {
      std::filesystem::create_directories(folder + "/Host");
      std::filesystem::create_hard_link(folder + "/Data/Settings.inf", folder + "/Host/Settings.inf");
    }
    if (c.setup == Setup::Attribute && ::setxattr(file.c_str(), "user.quorl6", "kept", 4, 0) != 0) {
      std::printf("skipped \"%s\": no extended attributes here (%s)\n", c.what, std::strerror(errno));
      continue;
    }
    std::optional<StockStickyRule> stockRule;
    if (c.setup == Setup::StockRule) stockRule.emplace();
    // Each child that saves enters the setup first.
    std::function<void()> enter;
    if (c.setup == Setup::BindMount) enter = [] { MountOneFile("Host/Settings.inf", "Data/Settings.inf"); };
    const gid_t fileGroup = c.setup == Setup::ManyGroups ? FAR_GROUP : group;
    manyGroupsUser = c.setup == Setup::ManyGroups ? UserName(owner.uid) : "";
    manyGroupsLast = FAR_GROUP;
    ASSERT_EQ(0, ::chown(file.c_str(), c.fileOwner, fileGroup));
    ASSERT_EQ(0, ::chmod(file.c_str(), c.fileMode));
    ASSERT_EQ(0, ::chown("Data", c.folderOfRoot ? 0 : owner.uid, fileGroup));
    ASSERT_EQ(0, ::chmod("Data", c.folderMode));
    bool listed = true;
    if (c.setup == Setup::AccessList) listed = ::setxattr(file.c_str(), ACL, LIST.data(), LIST.size(), 0) == 0;
    if (c.setup == Setup::FolderList) {
      listed = ::setxattr("Data", "system.posix_acl_default", FOLDER_LIST.data(), FOLDER_LIST.size(), 0) == 0;
    }
    if (!listed) {
      std::printf("skipped \"%s\": no access lists here (%s)\n", c.what, std::strerror(errno));
      continue;
    }
    const UserIds saverNow{saver.uid, saver.gid, c.saverInGroup ? std::vector<gid_t>{fileGroup} : std::vector<gid_t>{}};
    RunAs(
        saverNow,
        [&] {
          err_reset();
          rlimit limit{c.room, c.room};
          ASSERT_EQ(0, ::setrlimit(RLIMIT_FSIZE, &limit));
          SaveSettings();
          const std::vector<ErrorRecord> errors = err_history();
          if (c.error == 0) {
            EXPECT_EQ("", Errors());
          } else {
            ASSERT_FALSE(errors.empty());
            EXPECT_EQ(c.error, errors[0].number) << Errors();
            EXPECT_EQ("SaveSettings", errors[0].where);
          }
        },
        enter);
    EXPECT_EQ(c.error == 0 ? NEW : OLD, ReadFile(file));
    EXPECT_EQ(std::vector<std::string>{"Settings.inf"}, FolderNames(folder + "/Data"));
    struct stat info;
    ASSERT_EQ(0, ::stat(file.c_str(), &info));
    EXPECT_EQ(c.beside ? saver.uid : c.fileOwner, info.st_uid);
    EXPECT_EQ(fileGroup, info.st_gid);
    EXPECT_EQ(c.fileMode, info.st_mode & 07777);
    if (c.error != 0) continue;
    // The next player of the group, and the saver again.
    const UserIds oldOwner{c.fileOwner, group, {fileGroup}};
    for (const UserIds& next : {oldOwner, saverNow}) {
      RunAs(
          next,
          [&] {
            err_reset();
            SaveSettings();
            EXPECT_EQ("", Errors()) << "saved again by user " << next.uid;
          },
          enter);
    }
    EXPECT_EQ(NEW, ReadFile(file));
    EXPECT_EQ(std::vector<std::string>{"Settings.inf"}, FolderNames(folder + "/Data"));
    if (c.setup == Setup::BindMount) {
      EXPECT_EQ("under the mount", ReadFile("Data/Settings.inf"));
    }
    ASSERT_EQ(0, ::stat(file.c_str(), &info));
    EXPECT_EQ(c.fileMode, info.st_mode & 07777);
    if (c.setup == Setup::HardLink) {
      EXPECT_EQ(NEW, ReadFile("Host/Settings.inf"));
      EXPECT_EQ(2u, info.st_nlink);
    }
    if (c.setup == Setup::Attribute) {
      EXPECT_EQ("kept", Attribute(file, "user.quorl6"));
    }
    if (c.setup == Setup::AccessList || c.setup == Setup::FolderList) {
      EXPECT_EQ(c.setup == Setup::AccessList ? LIST : "", Attribute(file, ACL));
    }
  }
  manyGroupsUser.clear();
}

// ---- Leftovers of ended saves ----

namespace {

// A process id that no process has any more.
pid_t EndedProcess() {
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

// A process that holds these files as a save holds its new file (a write
// lock of its own open of each) until it is killed.
pid_t HoldFiles(const std::vector<std::string>& paths) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  std::fflush(nullptr);
  const pid_t holder = ::fork();
  if (holder == 0) {
    for (const std::string& path : paths) {
      const int fd = ::open(path.c_str(), O_WRONLY);
      struct flock lock {};
      lock.l_type = F_WRLCK;
      if (fd < 0 || ::fcntl(fd, F_OFD_SETLK, &lock) != 0) ::_exit(1);
    }
    (void)!::write(ready[1], "r", 1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char byte = 0;
  const bool holding = holder > 0 && ::read(ready[0], &byte, 1) == 1;
  ::close(ready[0]);
  return holding ? holder : -1;
}

// Saves in a child that runs in a PID namespace of its own, where no process
// outside has its number; the child's exit status (0 when the save raised
// nothing), or 100 plus the errno when the machine refuses the namespace.
int SaveInAPidNamespace() {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    if (::unshare(CLONE_NEWPID) != 0) ::_exit(100 + errno);
    const pid_t saver = ::fork();  // the namespace's first process
    if (saver == 0) {
      SaveSettings();
      ::_exit(err_history().empty() ? 0 : 1);
    }
    int status = 0;
    ::_exit(saver > 0 && ::waitpid(saver, &status, 0) == saver && WIFEXITED(status) ? WEXITSTATUS(status) : 2);
  }
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) ? WEXITSTATUS(status) : 3;
}

}  // namespace

// The next save of a file removes the new files that ended saves left beside
// it: those of that file's name that no save holds, whatever process number
// they carry (an ended one, one that runs, this program's own: numbers are
// reused, and mean another process in another PID namespace). It leaves the
// new files that a running save holds (another program's, or this one's in
// the middle of its writing), those of another file and names of another
// shape. The same from a saver in a PID namespace of its own.
TEST_F(SaveTest, TheNextSaveRemovesTheLeftoversOfEndedSaves) {
  const std::string dead = std::to_string(EndedProcess()), self = std::to_string(::getpid());
  for (bool inANamespace : {false, true}) {
    SCOPED_TRACE(inANamespace ? "saved in a PID namespace of its own" : "saved here");
    std::filesystem::remove_all(folder + "/Data");
    WriteFile("Data/Settings.inf", OLD);
    // Two new files that a running save holds, named once the holder's
    // number is known (the lock stays with the file): after the holder, and
    // after a process that ended, as a saver in another PID namespace has it.
    WriteFile("Data/held-a", "held");
    WriteFile("Data/held-b", "held");
    const pid_t holder = HoldFiles({folder + "/Data/held-a", folder + "/Data/held-b"});
    ASSERT_LT(0, holder) << "the holder could not lock its files";
    const std::string running = std::to_string(holder);
    std::filesystem::rename(folder + "/Data/held-a", folder + "/Data/.Settings.inf." + running + "-0.new");
    std::filesystem::rename(folder + "/Data/held-b", folder + "/Data/.Settings.inf." + dead + "-5.new");
    const std::vector<std::string> removed = {
        ".Settings.inf." + dead + "-0.new", ".Settings.inf." + dead + "-17.new", ".Settings.inf." + running + "-1.new",
        ".Settings.inf." + self + "-999.new"};
    std::vector<std::string> kept = {
        ".Settings.inf." + running + "-0.new", ".Settings.inf." + dead + "-5.new", ".Engine.ini." + dead + "-0.new",
        ".Settings.inf.1." + dead + "-0.new", ".Settings.inf." + dead + ".new", ".Settings.inf." + dead + "-0.new~",
        "Settings.inf." + dead + "-0.new", ".Settings.inf.x-0.new", ".Settings.inf.-" + dead + "-0.new",
        ".Settings.inf." + dead + "-.new"};
    for (const std::string& name : removed) WriteFile("Data/" + name, "cut short");
    for (std::size_t i = 2; i < kept.size(); i++) WriteFile("Data/" + kept[i], "another's");
    // A save of this program in the middle of its writing, under another
    // number: its new file is held too.
    err_reset();
    file_open("Data\\Settings.inf", FileMode::Output, 2);
    file_print(2, " 15", true);
    const int status = inANamespace ? SaveInAPidNamespace() : (SaveSettings(), err_history().empty() ? 0 : 1);
    file_print(2, "Player 1  ", false);
    file_print(2, " 2000", true);
    file_close(2);
    EXPECT_EQ("", Errors()) << "the save in the middle of its writing";
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    if (status >= 100) {
      std::printf("skipped \"saved in a PID namespace of its own\": this machine refuses it (%s)\n",
                  std::strerror(status - 100));
      continue;
    }
    EXPECT_EQ(0, status) << Errors();
    EXPECT_EQ(NEW, ReadFile("Data/Settings.inf"));
    kept.push_back("Settings.inf");
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, FolderNames(folder + "/Data"));
  }
}

// ---- A file-size limit at start-up ----

// Ignored from the start, so that a write past the limit before any save
// (a screenshot, say) fails as a write instead of ending the program.
TEST_F(SaveTest, AWritePastTheSizeLimitFailsWithoutEndingTheProgram) {
  std::fflush(nullptr);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_DFL);
    rlimit limit{4, 4};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    int written = 0, error = 0;
    RunGame([&] {
      int fd = ::open("shot.png", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      written = int(::write(fd, "12345678", 8));
      written = int(::write(fd, "12345678", 8));
      error = errno;
      ::close(fd);
    });
    ::_exit(written == -1 && error == EFBIG ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(child, ::waitpid(child, &status, 0));
  ASSERT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(0, WEXITSTATUS(status)) << "the second write did not fail with EFBIG";
}
