// The real window redraws only what changed: after boxes in separate row
// bands, a line input with its blinking cursor, drawing through an open error
// dialog and its close, the window's own pixels show exactly the final
// picture stretched to it (and the dialog whole while it is open). A screen
// of the display's own size is shown pixel for pixel; the 640 x 480 page is
// enlarged 3 x across and 2.25 x down. The window runs in a child process;
// its game draws on command and saves its screen for the test to compare.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/err.h"
#include "platform/gfx.h"
#include "platform/kbd.h"
#include "platform/sys.h"
#include "platform/txt.h"
#include "tests/support/xserver.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// The error dialog's title bar and body as the window draws them.
constexpr uint32_t DIALOG_TITLE_BAR = 0x00008C;
constexpr uint32_t DIALOG_BODY = 0xD0D0D0;

// ---- The child's game ----

// Reads one command byte; 0 when the pipe is closed.
char ReadCommand(int in) {
  char c = 0;
  return read(in, &c, 1) == 1 ? c : 0;
}

// The screen as captured, saved raw for the test: width, height, ARGB words.
void SaveScreen(const std::string& path) {
  std::vector<uint32_t> argb;
  int width = 0, height = 0;
  uint64_t since = 0;
  gfx_capture(argb, width, height, since);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(&width), sizeof width);
  out.write(reinterpret_cast<const char*>(&height), sizeof height);
  out.write(reinterpret_cast<const char*>(argb.data()), std::streamsize(argb.size() * sizeof(uint32_t)));
}

void Report(int fd, const std::string& text) {
  std::string line = text + "\n";
  ssize_t written = write(fd, line.data(), line.size());
  (void)written;
}

// A box of `colour` across the screen from row `top` to row `bottom`,
// between columns at a fraction of the width.
void Box(int width, int top, int bottom, uint32_t colour) {
  gfx_line(width / 8, top, width * 5 / 8, bottom, colour, LINE_FILLED_BOX);
}

// The game: full screen, a 1920 x 1080 picture (`page` false) or the 640 x 480
// page, then one step per command, each ending with the screen saved and a
// report:
//   b  boxes in three separate row bands (top, middle, bottom)
//   i  a line input; the test types into it
//   e  an error dialog; while it is open a second thread reads a `d` and
//      draws boxes through the dialog's rows
void RedrawGame(bool page, int in, int reports, const std::string& savePath) {
  sys_fullscreen(true);
  int width = 640, height = 480;
  uint32_t colours[4] = {12, 10, 9, 14};
  if (page) {
    gfx_screen(SCREEN_MODE_VGA16);
  } else {
    width = 1920;
    height = 1080;
    PictureHandle screen = img_new(width, height, 32);
    gfx_screen(screen);
    colours[0] = 0xFFFF5555u, colours[1] = 0xFF55FF55u, colours[2] = 0xFF5555FFu, colours[3] = 0xFFFFFF55u;
  }
  int round = 0;
  for (char c; (c = ReadCommand(in)) != 0;) {
    ++round;
    if (c == 'b') {
      Box(width, 2 + round, height / 10 + round, colours[round % 4]);
      Box(width, height / 2 - round, height / 2 + 1, colours[(round + 1) % 4]);
      Box(width, height - height / 10, height - 1 - round, colours[(round + 2) % 4]);
    } else if (c == 'i') {
      txt_locate(3, 10);
      txt_print("Angle? ", false);
      std::string line;
      kbd_input(line);
    } else if (c == 'e') {
      std::thread through([&] {
        if (ReadCommand(in) != 'd') return;
        for (int i = 0; i < 12; ++i) Box(width, height / 3 + i * height / 40, height / 3 + i * height / 40 + 3, colours[i % 4]);
        SaveScreen(savePath);
        Report(reports, "drawn through the dialog");
      });
      err_raise(ERR_ILLEGAL_FUNCTION_CALL);
      sys_check();
      through.join();
    }
    SaveScreen(savePath);
    Report(reports, std::string("done ") + c);
  }
}

// ---- The test side ----

struct Picture32 {
  int width = 0, height = 0;
  std::vector<uint32_t> rgb;  // 0xRRGGBB
  uint32_t at(int x, int y) const { return rgb[size_t(y) * size_t(width) + size_t(x)]; }
};

Picture32 LoadScreen(const std::string& path) {
  Picture32 p;
  std::ifstream file(path, std::ios::binary);
  file.read(reinterpret_cast<char*>(&p.width), sizeof p.width);
  file.read(reinterpret_cast<char*>(&p.height), sizeof p.height);
  if (!file || p.width <= 0 || p.height <= 0) return {};
  p.rgb.resize(size_t(p.width) * size_t(p.height));
  file.read(reinterpret_cast<char*>(p.rgb.data()), std::streamsize(p.rgb.size() * sizeof(uint32_t)));
  if (!file) return {};
  for (uint32_t& v : p.rgb) v &= 0xFFFFFF;
  return p;
}

// The root window's pixels, read straight from the X server.
Picture32 Grab(Display* display) {
  Picture32 p;
  Window root = DefaultRootWindow(display);
  p.width = DisplayWidth(display, DefaultScreen(display));
  p.height = DisplayHeight(display, DefaultScreen(display));
  XImage* image = XGetImage(display, root, 0, 0, unsigned(p.width), unsigned(p.height), AllPlanes, ZPixmap);
  if (!image) return {};
  p.rgb.resize(size_t(p.width) * size_t(p.height));
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) p.rgb[size_t(y) * size_t(p.width) + size_t(x)] = XGetPixel(image, x, y) & 0xFFFFFF;
  XDestroyImage(image);
  return p;
}

// The screen rows (or columns) that window row `y` may show when `size`
// screen rows are enlarged to `shown`: the one under the pixel's centre, and
// the one before it when the centre falls exactly on their border (the
// driver's rounding may take either).
void SourceOf(int y, int shown, int size, int& first, int& last) {
  long long scaled = (2LL * y + 1) * size;  // twice the centre in screen rows, times `shown`
  last = int(scaled / (2LL * shown));
  first = scaled % (2LL * shown) == 0 && last > 0 ? last - 1 : last;
}

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

// The first pixel of the window that does not show `screen` stretched over
// it, outside `skip`; empty when every pixel does.
std::string Mismatch(const Picture32& window, const Picture32& screen, const Rect& skip = {}) {
  if (window.rgb.empty() || screen.rgb.empty()) return "no picture";
  for (int y = 0; y < window.height; ++y) {
    int rowA, rowB;
    SourceOf(y, window.height, screen.height, rowA, rowB);
    for (int x = 0; x < window.width; ++x) {
      if (skip.contains(x, y)) continue;
      int colA, colB;
      SourceOf(x, window.width, screen.width, colA, colB);
      uint32_t seen = window.at(x, y);
      if (seen == screen.at(colB, rowB) || seen == screen.at(colA, rowA) || seen == screen.at(colA, rowB) ||
          seen == screen.at(colB, rowA))
        continue;
      char text[160];
      std::snprintf(text, sizeof text, "window (%d, %d) shows %06X, the screen (%d, %d) is %06X", x, y, seen,
                    colB, rowB, screen.at(colB, rowB));
      return text;
    }
  }
  return "";
}

// The dialog's box: from the top left of its title bar across and down its
// body colour; empty when no dialog is shown.
Rect FindDialog(const Picture32& window) {
  for (int y = 0; y < window.height; ++y)
    for (int x = 0; x < window.width; ++x) {
      if (window.at(x, y) != DIALOG_TITLE_BAR) continue;
      Rect box{x, y, 0, 0};
      while (x + box.w < window.width && window.at(x + box.w, y) == DIALOG_TITLE_BAR) ++box.w;
      int bodyX = x + 1;
      int bodyY = y;
      while (bodyY < window.height && window.at(bodyX, bodyY) == DIALOG_TITLE_BAR) ++bodyY;
      while (bodyY + 1 < window.height && window.at(bodyX, bodyY + 1) == DIALOG_BODY) ++bodyY;
      box.h = bodyY - y + 1;
      // Its dark frame, two pixels around.
      return {box.x - 2, box.y - 2, box.w + 4, box.h + 4};
    }
  return {};
}

bool SameInside(const Picture32& a, const Picture32& b, const Rect& r) {
  if (a.rgb.empty() || b.rgb.empty()) return false;
  for (int y = r.y; y < r.y + r.h; ++y)
    for (int x = r.x; x < r.x + r.w; ++x)
      if (a.at(x, y) != b.at(x, y)) return false;
  return true;
}

class WindowRedraw : public ::testing::TestWithParam<bool> {
 protected:
  static void SetUpTestSuite() { started = xserver_start(server); }
  static void TearDownTestSuite() { xserver_stop(server); }

  void SetUp() override {
    if (!started) GTEST_SKIP() << "Xvfb cannot be started";
    savePath = (std::filesystem::temp_directory_path() /
                ("window_redraw_" + std::to_string(getpid()) + (GetParam() ? "_page" : "_picture")))
                   .string();
    display = XOpenDisplay(server.display.c_str());
    ASSERT_NE(nullptr, display);
    int commandPipe[2], reportPipe[2];
    ASSERT_EQ(0, pipe(commandPipe));
    ASSERT_EQ(0, pipe(reportPipe));
    child = fork();
    if (child == 0) {
      close(commandPipe[1]);
      close(reportPipe[0]);
      int quiet = open("/dev/null", O_WRONLY);
      dup2(quiet, 2);
      setenv("DISPLAY", server.display.c_str(), 1);
      bool page = GetParam();
      int in = commandPipe[0], out = reportPipe[1];
      std::string path = savePath;
      RunOptions options;
      options.sound = false;
      _exit(sys_run([=] { RedrawGame(page, in, out, path); }, options));
    }
    close(commandPipe[0]);
    close(reportPipe[1]);
    commands = commandPipe[1];
    reports = reportPipe[0];
    fcntl(reports, F_SETFL, O_NONBLOCK);
  }

  void TearDown() override {
    if (commands >= 0) close(commands);
    if (child > 0) {
      // The game ends when its commands end; a child stuck elsewhere is killed.
      bool ended = xserver_wait_for([&] { return waitpid(child, nullptr, WNOHANG) == child; }, 10.0);
      if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
      }
    }
    if (reports >= 0) close(reports);
    if (display) XCloseDisplay(display);
    std::filesystem::remove(savePath);
    xserver_wait_for([] { return xserver_windows(server).empty(); }, 5.0);
  }

  // Sends a command and waits for the game's report of it.
  void Command(char c, const std::string& report) {
    ASSERT_EQ(1, write(commands, &c, 1));
    ASSERT_TRUE(WaitReport(report)) << "the game did not report \"" << report << "\": " << seen;
  }

  // Waits for the next report line `text`; the reports up to it are used up,
  // so a step's report is never taken from an earlier step.
  bool WaitReport(const std::string& text) {
    return xserver_wait_for([&] {
      char buffer[256];
      ssize_t n;
      while ((n = read(reports, buffer, sizeof buffer)) > 0) seen.append(buffer, size_t(n));
      size_t at = seen.find(text + "\n");
      if (at == std::string::npos) return false;
      seen.erase(0, at + text.size() + 1);
      return true;
    }, 20.0);
  }

  // Waits until the window shows the saved screen everywhere outside `skip`.
  void ExpectWindowShowsScreen(const std::string& step, const Rect& skip = {}) {
    Picture32 screen = LoadScreen(savePath);
    ASSERT_FALSE(screen.rgb.empty()) << step << ": no saved screen";
    std::string last;
    bool shown = xserver_wait_for([&] { return (last = Mismatch(Grab(display), screen, skip)).empty(); }, 20.0);
    EXPECT_TRUE(shown) << step << ": " << last;
  }

  // Presses keys (xdotool key names) into the window, `delayMs` apart.
  void Press(const std::string& keys, int delayMs) {
    std::vector<XWindowInfo> windows = xserver_windows(server);
    ASSERT_EQ(1u, windows.size());
    ASSERT_EQ(0, xserver_shell(server, "xdotool windowfocus --sync " + std::to_string(windows[0].id) +
                                           " key --delay " + std::to_string(delayMs) + " " + keys));
  }

  static XServer server;
  static bool started;
  std::string savePath;
  Display* display = nullptr;
  pid_t child = -1;
  int commands = -1;
  int reports = -1;
  std::string seen;
};

XServer WindowRedraw::server;
bool WindowRedraw::started = false;

TEST_P(WindowRedraw, WindowEndsOnTheFinalPictureAfterPartialChanges) {
  // Full screen reached, and the first (whole) frame shown.
  bool full = xserver_wait_for([&] {
    std::vector<XWindowInfo> windows = xserver_windows(server);
    return windows.size() == 1 && windows[0].x == 0 && windows[0].y == 0 && windows[0].width == 1920 &&
           windows[0].height == 1080;
  }, 20.0);
  ASSERT_TRUE(full) << "the window did not reach full screen";

  for (int i = 0; i < 3; ++i) {
    Command('b', "done b");
    ExpectWindowShowsScreen("boxes " + std::to_string(i + 1));
  }

  // Typed slowly, so the cursor blinks on and off between the keys.
  ASSERT_EQ(1, write(commands, "i", 1));
  Press("4 5", 700);
  xserver_pause_ms(700);
  Press("Return", 20);
  ASSERT_TRUE(WaitReport("done i")) << seen;
  ExpectWindowShowsScreen("after the line input");

  // The dialog as first drawn stays whole while boxes are drawn through its
  // rows; the screen around it shows them.
  ASSERT_EQ(1, write(commands, "e", 1));
  Rect dialog;
  Picture32 withDialog;
  ASSERT_TRUE(xserver_wait_for([&] { return (dialog = FindDialog(withDialog = Grab(display))).w > 0; }, 20.0))
      << "no dialog on the display";
  Command('d', "drawn through the dialog");
  ExpectWindowShowsScreen("boxes through the open dialog", dialog);
  EXPECT_TRUE(SameInside(Grab(display), withDialog, dialog)) << "the dialog was drawn over";

  Press("Return", 20);
  ASSERT_TRUE(WaitReport("done e")) << seen;
  ExpectWindowShowsScreen("after the dialog closed");

  Command('b', "done b");
  ExpectWindowShowsScreen("boxes after the dialog");
}

INSTANTIATE_TEST_SUITE_P(Screens, WindowRedraw, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Page640x480" : "Picture1920x1080"; });

}  // namespace
