// The real window on a private X server: title, full screen, what the game
// draws, keys from a real X client into the ring, Pause and Break, the error
// dialog, and the ways the program ends. Each window runs in a child process
// (its own freeglut, its own exit code); the child's game reports what it saw
// through a pipe.
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "platform/display/keys.h"
#include "platform/err.h"
#include "platform/gfx.h"
#include "platform/kbd.h"
#include "platform/picture.h"
#include "platform/sys.h"
#include "tests/support/draw_storm.h"
#include "tests/support/xserver.h"

#include <GL/freeglut.h>

// ---- Key mapping ----

TEST(WindowKeys, CharactersAndExtendedKeysGiveTheirRingEntries) {
  struct Case {
    int key;
    bool special;
    uint8_t character, scanCode;
  };
  const Case cases[] = {
      {'a', false, 'a', 30},   {'A', false, 'A', 30},   {'z', false, 'z', 44},   {'1', false, '1', 2},
      {'!', false, '!', 2},    {'0', false, '0', 11},   {' ', false, ' ', 57},   {13, false, 13, 28},
      {8, false, 8, 14},       {9, false, 9, 15},       {27, false, 27, 1},      {',', false, ',', 51},
      {'?', false, '?', 53},   {3, false, 3, 46},       {127, false, 0, 83},
      {GLUT_KEY_UP, true, 0, 'H'},        {GLUT_KEY_DOWN, true, 0, 'P'},
      {GLUT_KEY_LEFT, true, 0, 'K'},      {GLUT_KEY_RIGHT, true, 0, 'M'},
      {GLUT_KEY_HOME, true, 0, 'G'},      {GLUT_KEY_END, true, 0, 'O'},
      {GLUT_KEY_PAGE_UP, true, 0, 'I'},   {GLUT_KEY_PAGE_DOWN, true, 0, 'Q'},
      {GLUT_KEY_INSERT, true, 0, 'R'},    {GLUT_KEY_DELETE, true, 0, 'S'},
      {GLUT_KEY_F1, true, 0, ';'},        {GLUT_KEY_F10, true, 0, 'D'},
      {GLUT_KEY_F11, true, 0, 133},       {GLUT_KEY_F12, true, 0, 134},
  };
  for (const Case& c : cases) {
    KeyEntry entry;
    bool given = c.special ? window_key_from_special(c.key, entry)
                           : window_key_from_char(static_cast<unsigned char>(c.key), entry);
    ASSERT_TRUE(given) << c.key;
    EXPECT_EQ(c.character, entry.character) << c.key;
    EXPECT_EQ(c.scanCode, entry.scanCode) << c.key;
  }
  KeyEntry entry;
  for (int modifier : {GLUT_KEY_SHIFT_L, GLUT_KEY_CTRL_R, GLUT_KEY_ALT_L, GLUT_KEY_NUM_LOCK})
    EXPECT_FALSE(window_key_from_special(modifier, entry)) << modifier;
}

// ---- Child processes ----

namespace {

struct Child {
  pid_t pid = -1;
  int reports = -1;     // what the child's game wrote
  int errors = -1;      // the child's stderr
  std::string seen;     // reports read so far
  Child() = default;
  Child(const Child&) = delete;
  Child(Child&& other) noexcept : pid(other.pid), reports(other.reports), errors(other.errors), seen(other.seen) {
    other.pid = other.reports = other.errors = -1;
  }
  // A test that failed half way leaves no window behind for the next one.
  ~Child() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (reports >= 0) close(reports);
    if (errors >= 0) close(errors);
  }
};

// Runs `game` in the window (sys_run, no sound) in a child on `display` (none
// when empty). The game writes its reports to the file descriptor it is given.
Child StartWindow(const std::string& display, std::function<void(int)> game) {
  int reportPipe[2], errorPipe[2];
  EXPECT_EQ(0, pipe(reportPipe));
  EXPECT_EQ(0, pipe(errorPipe));
  Child child;
  child.pid = fork();
  if (child.pid == 0) {
    close(reportPipe[0]);
    close(errorPipe[0]);
    dup2(errorPipe[1], 2);
    if (display.empty()) unsetenv("DISPLAY");
    else setenv("DISPLAY", display.c_str(), 1);
    int fd = reportPipe[1];
    RunOptions options;
    options.sound = false;
    int code = sys_run([&] { game(fd); }, options);
    _exit(code);
  }
  close(reportPipe[1]);
  close(errorPipe[1]);
  fcntl(reportPipe[0], F_SETFL, O_NONBLOCK);
  fcntl(errorPipe[0], F_SETFL, O_NONBLOCK);
  child.reports = reportPipe[0];
  child.errors = errorPipe[0];
  return child;
}

void Report(int fd, const std::string& text) {
  std::string line = text + "\n";
  ssize_t written = write(fd, line.data(), line.size());
  (void)written;
}

// Everything the child reported so far.
const std::string& Reports(Child& child) {
  char buffer[4096];
  ssize_t n;
  while ((n = read(child.reports, buffer, sizeof buffer)) > 0) child.seen.append(buffer, size_t(n));
  return child.seen;
}

bool WaitReport(Child& child, const std::string& text, double seconds = 10.0) {
  return xserver_wait_for([&] { return Reports(child).find(text) != std::string::npos; }, seconds);
}

// The child's exit code, or -1 when it did not end in time (it is killed).
int WaitExit(Child& child, double seconds = 10.0) {
  int status = 0;
  bool ended = xserver_wait_for([&] { return waitpid(child.pid, &status, WNOHANG) == child.pid; }, seconds);
  if (!ended) {
    kill(child.pid, SIGKILL);
    waitpid(child.pid, &status, 0);
  }
  child.pid = -1;
  if (!ended || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
  return text;
}

// A game that reports every key it reads as hex bytes ("00 48") until it is
// ended; the platform's check points end it.
void ReportKeys(int fd) {
  Report(fd, "ready");
  for (;;) {
    std::string key = kbd_inkey();
    if (key.empty()) {
      usleep(2000);
      continue;
    }
    std::string hex;
    for (unsigned char c : key) {
      char byte[4];
      std::snprintf(byte, sizeof byte, "%02X", c);
      hex += (hex.empty() ? "" : " ") + std::string(byte);
    }
    Report(fd, "key " + hex);
  }
}

}  // namespace

// ---- Without a display ----

TEST(Window, NoDisplayGivesOneClearLineAndFailure) {
  // DISPLAY unset, and set to a server that does not exist.
  for (const char* display : {"", ":987"}) {
    Child child = StartWindow(display, [](int fd) { Report(fd, "game ran"); });
    int status = 0;
    waitpid(child.pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_NE(0, WEXITSTATUS(status)) << display;
    EXPECT_EQ("Quorl6: no X display available (DISPLAY is not set or cannot be opened)\n", ReadAll(child.errors))
        << display;
    child.pid = -1;
    EXPECT_EQ("", Reports(child));
  }
}

// ---- On a private X server ----

class WindowOnX : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    started = xserver_start(server);
  }
  static void TearDownTestSuite() { xserver_stop(server); }
  void SetUp() override {
    if (!started) GTEST_SKIP() << "Xvfb cannot be started";
  }
  void TearDown() override {
    // No window of an earlier test may linger and take the keys of the next.
    xserver_wait_for([] { return xserver_windows(server).empty(); }, 5.0);
  }

  // The child's one top-level window, once it is mapped.
  static XWindowInfo WaitWindow(const std::string& title = "") {
    XWindowInfo found;
    xserver_wait_for([&] {
      for (const XWindowInfo& w : xserver_windows(server)) {
        if (title.empty() || w.title == title) {
          found = w;
          return true;
        }
      }
      return false;
    });
    return found;
  }

  static bool FullScreen(unsigned long id) {
    int rootWidth, rootHeight;
    xserver_root_size(server, rootWidth, rootHeight);
    for (const XWindowInfo& w : xserver_windows(server))
      if (w.id == id) return w.x == 0 && w.y == 0 && w.width == rootWidth && w.height == rootHeight;
    return false;
  }

  // Presses keys (xdotool key names) into the window.
  static void Press(unsigned long id, const std::string& keys) {
    std::string window = std::to_string(id);
    ASSERT_EQ(0, xserver_shell(server, "xdotool windowfocus --sync " + window + " key --delay 20 " + keys));
  }

  static XServer server;
  static bool started;
};

XServer WindowOnX::server;
bool WindowOnX::started = false;

// A filled box in Palette16 red on the 640 x 480 page, and the page shown
// stretched over the whole 1920 x 1080 display.
TEST_F(WindowOnX, ShowsTheScreenFullScreenWithItsTitleAndClosesWithZero) {
  Child child = StartWindow(server.display, [](int fd) {
    sys_title("Quorl6 window test");
    sys_fullscreen(true);
    gfx_screen(SCREEN_MODE_VGA16);
    gfx_line(100, 100, 199, 199, 4, LINE_FILLED_BOX);
    gfx_line(400, 300, 499, 399, 14, LINE_FILLED_BOX);
    Report(fd, "drawn");
    ReportKeys(fd);
  });
  XWindowInfo window = WaitWindow("Quorl6 window test");
  ASSERT_NE(0u, window.id) << "no window with the title";
  ASSERT_TRUE(WaitReport(child, "drawn"));
  EXPECT_TRUE(xserver_wait_for([&] { return FullScreen(window.id); }));

  // x 3 across, x 2.25 down: page (150, 150) at (450, 337), (450, 350) at (1350, 787).
  auto pixel = [](const std::vector<uint8_t>& rgb, int width, int x, int y) {
    size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
    return (uint32_t(rgb[i]) << 16) | (uint32_t(rgb[i + 1]) << 8) | rgb[i + 2];
  };
  bool shown = xserver_wait_for([&] {
    int width, height;
    std::vector<uint8_t> rgb = xserver_screenshot(server, width, height);
    return !rgb.empty() && pixel(rgb, width, 450, 337) == 0xAA0000u && pixel(rgb, width, 1350, 787) == 0xFFFF55u &&
           pixel(rgb, width, 150, 150) == 0 && pixel(rgb, width, 1919, 1079) == 0;
  });
  EXPECT_TRUE(shown) << "the drawn boxes are not on the display";

  xserver_close_window(server, window.id);
  EXPECT_EQ(0, WaitExit(child)) << ReadAll(child.errors);
}

TEST_F(WindowOnX, KeysFromTheKeyboardReachTheRing) {
  Child child = StartWindow(server.display, ReportKeys);
  XWindowInfo window = WaitWindow();
  ASSERT_NE(0u, window.id) << ReadAll(child.errors);
  ASSERT_TRUE(WaitReport(child, "ready"));
  Press(window.id, "Up Down Left Right Return a B 7 space BackSpace Escape F1 F12 Home Next Delete ctrl+c");
  const std::string expected =
      "key 00 48\nkey 00 50\nkey 00 4B\nkey 00 4D\nkey 0D\nkey 61\nkey 42\nkey 37\nkey 20\nkey 08\nkey 1B\n"
      "key 00 3B\nkey 00 86\nkey 00 47\nkey 00 51\nkey 00 53\nkey 03\n";
  EXPECT_TRUE(WaitReport(child, expected)) << Reports(child);
  xserver_close_window(server, window.id);
  EXPECT_EQ(0, WaitExit(child)) << ReadAll(child.errors);
}

// A close while the game runs a loop without check points still ends the
// program, with exit code 0.
TEST_F(WindowOnX, CloseEndsAGameInABusyLoop) {
  Child child = StartWindow(server.display, [](int fd) {
    Report(fd, "busy");
    for (volatile unsigned long i = 0;;) {
      i = i + 1;
    }
  });
  XWindowInfo window = WaitWindow();
  ASSERT_NE(0u, window.id) << ReadAll(child.errors);
  ASSERT_TRUE(WaitReport(child, "busy"));
  xserver_close_window(server, window.id);
  EXPECT_EQ(0, WaitExit(child)) << ReadAll(child.errors);
}

// The game's own end closes the window and gives the game's exit code.
TEST_F(WindowOnX, TheGamesEndEndsTheWindow) {
  Child child = StartWindow(server.display, [](int) { throw ProgramEnd{3}; });
  EXPECT_EQ(3, WaitExit(child));
}

// Requests of the game reach the window at its next frame: a new title, and
// full screen off and on again.
TEST_F(WindowOnX, TitleAndFullScreenFollowTheGamesRequests) {
  Child child = StartWindow(server.display, [](int fd) {
    sys_title("First");
    sys_fullscreen(true);
    gfx_screen(SCREEN_MODE_VGA16);
    gfx_line(320, 240, 639, 479, 4, LINE_FILLED_BOX);  // the bottom right quarter
    Report(fd, "ready");
    for (;;) {
      std::string key = kbd_inkey();
      if (key == "t") sys_title("Second");
      if (key == "w") sys_fullscreen(false);
      if (key == "f") sys_fullscreen(true);
      if (!key.empty()) Report(fd, "did " + key);
      usleep(2000);
    }
  });
  XWindowInfo window = WaitWindow("First");
  ASSERT_NE(0u, window.id) << ReadAll(child.errors);
  ASSERT_TRUE(WaitReport(child, "ready"));
  EXPECT_TRUE(xserver_wait_for([&] { return FullScreen(window.id); }));
  Press(window.id, "t w");
  ASSERT_TRUE(WaitReport(child, "did w"));
  EXPECT_NE(0u, WaitWindow("Second").id);
  EXPECT_TRUE(xserver_wait_for([&] { return !FullScreen(window.id); }));
  // A window of any shape shows the whole page stretched to it.
  ASSERT_EQ(0, xserver_shell(server, "xdotool windowsize --sync " + std::to_string(window.id) + " 500 300"));
  bool stretched = xserver_wait_for([&] {
    int width, height;
    std::vector<uint8_t> rgb = xserver_screenshot(server, width, height);
    auto red = [&](int x, int y) { return !rgb.empty() && rgb[(size_t(y) * size_t(width) + size_t(x)) * 3] == 0xAA; };
    return red(255, 155) && red(495, 295) && !red(245, 155) && !red(255, 145);
  });
  EXPECT_TRUE(stretched) << "the page is not stretched over the resized window";
  Press(window.id, "f");
  EXPECT_TRUE(xserver_wait_for([&] { return FullScreen(window.id); }));
  xserver_close_window(server, window.id);
  EXPECT_EQ(0, WaitExit(child)) << ReadAll(child.errors);
}

// A game that reports its thread's id, then "alive" on every pass of its
// check-point loop and the keys it reads. Between passes it waits in poll(),
// never in a sleep: a game thread found asleep is in the Pause hold, whose
// wait is a sleep.
void ReportAliveAndKeys(int fd) {
  Report(fd, "thread " + std::to_string(gettid()));
  for (;;) {
    std::string key = kbd_inkey();
    Report(fd, key.empty() ? "alive" : "key " + key);
    poll(nullptr, 0, 5);
  }
}

// The system call the thread `tid` of `pid` is blocked in, as the kernel
// gives it ("230 0x1 ...", or "running").
std::string CurrentSyscall(pid_t pid, long tid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/syscall");
  std::string line;
  std::getline(in, line);
  return line;
}

bool Asleep(const std::string& syscall) {
  long number = std::strtol(syscall.c_str(), nullptr, 10);
  return !syscall.empty() && std::isdigit(static_cast<unsigned char>(syscall[0])) &&
         (number == SYS_clock_nanosleep || number == SYS_nanosleep);
}

// Pause holds the game thread until the next key; Ctrl+Pause (Break) ends it.
TEST_F(WindowOnX, PauseHoldsTheGameUntilAKeyAndBreakEndsIt) {
  Child child = StartWindow(server.display, ReportAliveAndKeys);
  XWindowInfo window = WaitWindow();
  ASSERT_NE(0u, window.id) << ReadAll(child.errors);
  ASSERT_TRUE(WaitReport(child, "alive"));
  size_t at = Reports(child).find("thread ");
  ASSERT_NE(std::string::npos, at);
  long tid = std::strtol(Reports(child).c_str() + at + 7, nullptr, 10);
  Press(window.id, "Pause");
  // Held: the game thread is asleep in the hold, twice in a row with no
  // report from its loop in between.
  std::string syscall;
  size_t reportsAsleep = 0;
  bool held = xserver_wait_for([&] {
    size_t reports = Reports(child).size();
    syscall = CurrentSyscall(child.pid, tid);
    if (!Asleep(syscall)) {
      reportsAsleep = 0;
      return false;
    }
    bool again = reportsAsleep == reports;
    reportsAsleep = reports;
    return again;
  });
  const std::string& reports = Reports(child);
  EXPECT_TRUE(held) << "the game thread is not held by Pause: its system call is \"" << syscall
                    << "\"; the last reports:\n" << reports.substr(reports.size() - std::min<size_t>(reports.size(), 200));
  Press(window.id, "x");
  EXPECT_TRUE(WaitReport(child, "key x\nalive"));
  Press(window.id, "ctrl+Pause");
  EXPECT_EQ(0, WaitExit(child)) << ReadAll(child.errors);
}

// The dialog as drawn: the bounding boxes of its title bar and of its two
// button faces, found in a screenshot by their colours.
struct DialogSeen {
  bool found = false;
  int titleTop = 0, titleLeft = 0, titleRight = 0;
  int yesX = 0, yesY = 0, noX = 0, noY = 0;  // button centres
  int buttons = 0;  // button faces found left and right of the middle
  uint32_t corner = 0;  // the screen's colour near its top left corner
};

DialogSeen FindDialog(const XServer& server) {
  int width, height;
  std::vector<uint8_t> rgb = xserver_screenshot(server, width, height);
  DialogSeen seen;
  if (rgb.empty()) return seen;
  auto at = [&](int x, int y) {
    size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
    return (uint32_t(rgb[i]) << 16) | (uint32_t(rgb[i + 1]) << 8) | rgb[i + 2];
  };
  seen.corner = at(5, 5);
  const uint32_t TITLE_BAR = 0x00008C;
  const uint32_t BUTTON_FACE = 0xE0E0E0;
  for (int y = 0; y < height && !seen.found; ++y)
    for (int x = 0; x < width; ++x)
      if (at(x, y) == TITLE_BAR) {
        seen.found = true;
        seen.titleTop = y;
        seen.titleLeft = x;
        while (x < width && at(x, y) == TITLE_BAR) ++x;
        seen.titleRight = x - 1;
        break;
      }
  if (!seen.found) return seen;
  int middle = (seen.titleLeft + seen.titleRight) / 2;
  int left[2] = {width, width}, right[2] = {-1, -1}, top[2] = {height, height}, bottom[2] = {-1, -1};
  for (int y = seen.titleTop; y < height; ++y)
    for (int x = seen.titleLeft; x <= seen.titleRight; ++x)
      if (at(x, y) == BUTTON_FACE) {
        int b = x < middle ? 0 : 1;
        left[b] = std::min(left[b], x);
        right[b] = std::max(right[b], x);
        top[b] = std::min(top[b], y);
        bottom[b] = std::max(bottom[b], y);
      }
  seen.yesX = (left[0] + right[0]) / 2;
  seen.yesY = (top[0] + bottom[0]) / 2;
  seen.noX = (left[1] + right[1]) / 2;
  seen.noY = (top[1] + bottom[1]) / 2;
  // Buttons: runs of the face colour along a row just inside their top edge,
  // above their labels.
  int row = std::min(top[0], top[1]) + 2;
  if (row >= height) return seen;
  for (int x = seen.titleLeft; x <= seen.titleRight; ++x)
    if (at(x, row) == BUTTON_FACE && at(x - 1, row) != BUTTON_FACE) ++seen.buttons;
  return seen;
}

bool SameDialog(const DialogSeen& a, const DialogSeen& b) {
  return a.found && b.found && a.buttons == b.buttons && a.corner == b.corner && a.titleTop == b.titleTop && a.titleLeft == b.titleLeft &&
         a.titleRight == b.titleRight && a.yesX == b.yesX && a.yesY == b.yesY && a.noX == b.noX && a.noY == b.noY;
}

// The dialog once two screenshots in a row agree on where it is, with
// `buttons` buttons and the screen's top left corner in `corner` (0xRRGGBB)
// beside it; not found when that does not come about.
DialogSeen SteadyDialog(const XServer& server, int buttons, uint32_t corner) {
  DialogSeen last, seen;
  bool steady = xserver_wait_for([&] {
    seen = FindDialog(server);
    bool agree = seen.buttons == buttons && seen.corner == corner && SameDialog(seen, last);
    last = seen;
    return agree;
  });
  if (!steady) seen.found = false;
  return seen;
}

// The error dialog holds the game until it is answered: Yes (a mouse click,
// or Enter) goes on, No (the N key) ends the program with exit code 0. Before
// each error the game colours the screen's corner anew, so a screenshot with
// that corner and a dialog shows the dialog of that error, not the last one.
TEST_F(WindowOnX, ErrorDialogAnswersYesAndNo) {
  Child child = StartWindow(server.display, [](int fd) {
    sys_fullscreen(true);
    gfx_screen(SCREEN_MODE_VGA16);
    Report(fd, "ready");
    for (int i = 1;; ++i) {
      gfx_line(0, 0, 39, 29, uint32_t(i), LINE_FILLED_BOX);
      err_raise(ERR_ILLEGAL_FUNCTION_CALL);
      check_point();
      Report(fd, "went on " + std::to_string(i));
    }
  });
  XWindowInfo window = WaitWindow();
  ASSERT_NE(0u, window.id) << ReadAll(child.errors);
  ASSERT_TRUE(WaitReport(child, "ready"));
  // The dialog is placed by the window's size: full screen first.
  ASSERT_TRUE(xserver_wait_for([&] { return FullScreen(window.id); })) << "the window never went full screen";
  DialogSeen dialog = SteadyDialog(server, 2, Palette16[1] & 0xFFFFFF);
  ASSERT_TRUE(dialog.found) << "no steady dialog over the first corner; last seen with " << FindDialog(server).buttons
                            << " buttons";
  EXPECT_EQ(std::string::npos, Reports(child).find("went on"));

  ASSERT_EQ(0, xserver_shell(server, "xdotool mousemove --sync " + std::to_string(dialog.yesX) + " " +
                                         std::to_string(dialog.yesY) + " click 1"));
  EXPECT_TRUE(WaitReport(child, "went on 1"));
  ASSERT_TRUE(SteadyDialog(server, 2, Palette16[2] & 0xFFFFFF).found) << "no second dialog";
  Press(window.id, "Return");
  EXPECT_TRUE(WaitReport(child, "went on 2"));
  ASSERT_TRUE(SteadyDialog(server, 2, Palette16[3] & 0xFFFFFF).found) << "no third dialog";
  Press(window.id, "n");
  EXPECT_EQ(0, WaitExit(child)) << ReadAll(child.errors);
  EXPECT_EQ(std::string::npos, Reports(child).find("went on 3"));
}

// Out of memory: the "Critical Error #" dialog with its one button, then the
// program ends (with the code the error side gives it, 1).
TEST_F(WindowOnX, CriticalErrorShowsItsDialogThenEnds) {
  Child child = StartWindow(server.display, [](int fd) {
    sys_fullscreen(true);
    Report(fd, "ready");
    err_critical(ERR_OUT_OF_MEMORY);
  });
  XWindowInfo window = WaitWindow();
  ASSERT_NE(0u, window.id) << ReadAll(child.errors);
  ASSERT_TRUE(xserver_wait_for([&] { return FullScreen(window.id); })) << "the window never went full screen";
  DialogSeen dialog = SteadyDialog(server, 1, 0);
  EXPECT_TRUE(dialog.found) << "no steady dialog with one button; last seen with " << FindDialog(server).buttons
                            << " buttons";
  Press(window.id, "Return");
  EXPECT_EQ(1, WaitExit(child));
}

// The game draws as fast as it can while the window shows the screen, then
// stops: the window ends on exactly the finished picture, each time. The
// child writes the finished page (its Palette16 indices) to a file; the test
// waits for the full-screen window to show it, pixel for pixel.
TEST_F(WindowOnX, EndsOnTheFinishedPictureAfterFastDrawing) {
  constexpr int ROUNDS = 5;
  const std::string path = "/tmp/quorl6-window-storm-" + std::to_string(getpid());
  Child child = StartWindow(server.display, [path](int fd) {
    sys_fullscreen(true);
    gfx_screen(SCREEN_MODE_VGA16);
    for (int round = 1; round <= ROUNDS; ++round) {
      DrawStorm(uint32_t(round), 300);
      const Picture& page = *gfx_picture(0);
      std::string indices(page.pixels.begin(), page.pixels.end());
      std::ofstream(path, std::ios::binary) << indices;
      Report(fd, "drawn " + std::to_string(round));
      while (kbd_inkey().empty()) usleep(2000);
    }
    Report(fd, "done");
    for (;;) {
      kbd_inkey();
      usleep(2000);
    }
  });
  XWindowInfo window = WaitWindow();
  ASSERT_NE(0u, window.id) << ReadAll(child.errors);
  ASSERT_TRUE(xserver_wait_for([&] { return FullScreen(window.id); })) << "the window never went full screen";
  for (int round = 1; round <= ROUNDS; ++round) {
    // Drawing takes long on a busy machine or under a sanitizer.
    ASSERT_TRUE(WaitReport(child, "drawn " + std::to_string(round), 120)) << Reports(child);
    std::ifstream in(path, std::ios::binary);
    std::string indices((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(640u * 480u, indices.size());
    // Each page pixel read at its centre on the 1920 x 1080 display.
    int wrong = 0;
    std::string first;
    bool shown = xserver_wait_for([&] {
      int width, height;
      std::vector<uint8_t> rgb = xserver_screenshot(server, width, height);
      if (rgb.empty()) return false;
      wrong = 0;
      for (int y = 0; y < 480; ++y) {
        int sy = int((y + 0.5) * height / 480);
        for (int x = 0; x < 640; ++x) {
          int sx = int((x + 0.5) * width / 640);
          size_t i = (size_t(sy) * size_t(width) + size_t(sx)) * 3;
          uint32_t seen = (uint32_t(rgb[i]) << 16) | (uint32_t(rgb[i + 1]) << 8) | rgb[i + 2];
          uint32_t drawn = Palette16[uint8_t(indices[size_t(y) * 640 + size_t(x)]) & 15] & 0xFFFFFF;
          if (seen != drawn && wrong++ == 0) {
            char text[80];
            std::snprintf(text, sizeof text, "page (%d, %d) shows %06X, drawn %06X", x, y, seen, drawn);
            first = text;
          }
        }
      }
      return wrong == 0;
    }, 30);
    EXPECT_TRUE(shown) << "round " << round << ": " << wrong << " pixels differ, first " << first;
    Press(window.id, "space");
  }
  EXPECT_TRUE(WaitReport(child, "done"));
  std::remove(path.c_str());
  xserver_close_window(server, window.id);
  EXPECT_EQ(0, WaitExit(child)) << ReadAll(child.errors);
}
