// The real window redraws only what changed: after boxes in separate row
// bands, a line input with its blinking cursor, drawing through an open error
// dialog and its close, the window's own pixels show exactly the final
// picture stretched to it (and the dialog whole while it is open). A screen
// of the display's own size is shown pixel for pixel; the 640 x 480 page is
// enlarged 3 x across and 2.25 x down. The window runs in a child process;
// its game draws on command and saves its screen for the test to compare.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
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

// The drag of the resize test: that many steps of a few pixels, one every so
// many milliseconds.
constexpr int DRAG_STEPS = 60;
constexpr int DRAG_STEP_MS = 25;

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
  ScreenCapture screen;
  gfx_capture(screen);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(&screen.width), sizeof screen.width);
  out.write(reinterpret_cast<const char*>(&screen.height), sizeof screen.height);
  out.write(reinterpret_cast<const char*>(screen.argb.data()), std::streamsize(screen.argb.size() * sizeof(uint32_t)));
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
//      draws boxes through the dialog's rows (any other byte draws nothing)
//   p  the whole screen in blocks of many colours, none black, so that a
//      picture shown shifted, cut or in part is told from the right one
//   a  a small box moving along a row band every 2 ms until the next byte
//   w, f  windowed display, full screen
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
      check_point();
      through.join();
    } else if (c == 'p') {
      constexpr int BLOCK = 40;
      for (int y = 0; y < height; y += BLOCK)
        for (int x = 0; x < width; x += BLOCK) {
          uint32_t n = uint32_t(x / BLOCK * 7 + y / BLOCK * 31);
          uint32_t rgb = 0x404040u + ((n * 37 % 192) << 16) + ((n * 101 % 192) << 8) + (n * 59 % 192);
          gfx_line(x, y, x + BLOCK - 1, y + BLOCK - 1, page ? 1 + n % 15 : 0xFF000000u | rgb, LINE_FILLED_BOX);
        }
    } else if (c == 'a') {
      pollfd next{in, POLLIN, 0};
      for (int n = 0; poll(&next, 1, 2) == 0; ++n) {
        int x = width / 10 + n % (width * 8 / 10);
        gfx_line(x, height / 4, x + 5, height * 3 / 4, colours[n / 97 % 4], LINE_FILLED_BOX);
      }
      ReadCommand(in);
    } else if (c == 'w' || c == 'f') {
      sys_fullscreen(c == 'f');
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

// The pixels of an X window of `width` x `height`, read straight from the
// X server.
Picture32 GrabDrawable(Display* display, unsigned long window, int width, int height) {
  XImage* image = XGetImage(display, window, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
  if (!image) return {};
  Picture32 p;
  p.width = width;
  p.height = height;
  p.rgb.resize(size_t(p.width) * size_t(p.height));
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) p.rgb[size_t(y) * size_t(p.width) + size_t(x)] = XGetPixel(image, x, y) & 0xFFFFFF;
  XDestroyImage(image);
  return p;
}

// The root window's pixels.
Picture32 Grab(Display* display) {
  return GrabDrawable(display, DefaultRootWindow(display), DisplayWidth(display, DefaultScreen(display)),
                      DisplayHeight(display, DefaultScreen(display)));
}

// The pixels of `window` itself, at its present size.
Picture32 GrabWindow(Display* display, unsigned long window) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return {};
  return GrabDrawable(display, window, attributes.width, attributes.height);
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

// The screen texels within one texel of where the centre of window pixel
// `x` falls when `size` screen texels are stretched over `shown` pixels:
// reduced, a linear filter blends the two texels around that point, enlarged,
// the nearest one is taken; the margin covers the rasteriser's rounding.
void TexelsNear(int x, int shown, int size, int& first, int& last) {
  double at = (x + 0.5) * size / shown;
  first = std::max(0, int(std::floor(at - 1.0)));
  last = std::min(size - 1, int(std::floor(at + 1.0)));
}

// How a window pixel may show the screen: `Exact`, the colour of the texel
// under its centre (either one where the centre falls on a border), as an
// enlarged or same-size screen shows; `Blend`, each channel within those of
// the texels near it (a small margin for the blend's rounding), as any
// filtering of a reduced screen gives.
enum class Fit { Exact, Blend };

bool Fits(uint32_t seen, const Picture32& screen, int left, int right, int top, int bottom, Fit fit) {
  constexpr int MARGIN = 2;
  for (int shift = 0; shift <= 16; shift += 8) {
    int low = 255, high = 0;
    for (int ty = top; ty <= bottom; ++ty)
      for (int tx = left; tx <= right; ++tx) {
        if (fit == Fit::Exact && screen.at(tx, ty) == seen) return true;
        int v = int(screen.at(tx, ty) >> shift & 0xFF);
        low = std::min(low, v);
        high = std::max(high, v);
      }
    if (fit == Fit::Exact) return false;
    int v = int(seen >> shift & 0xFF);
    if (v < low - MARGIN || v > high + MARGIN) return false;
  }
  return true;
}

// The first pixel of the window, outside `skip`, that does not show `screen`
// stretched over the window by `fit`; empty when every pixel does. A picture
// shown shifted, cut short, at another size or with black bands fails.
std::string Mismatch(const Picture32& window, const Picture32& screen, const Rect& skip = {}, Fit fit = Fit::Exact) {
  if (window.rgb.empty() || screen.rgb.empty()) return "no picture";
  auto texels = fit == Fit::Exact ? SourceOf : TexelsNear;
  for (int y = 0; y < window.height; ++y) {
    int top, bottom;
    texels(y, window.height, screen.height, top, bottom);
    for (int x = 0; x < window.width; ++x) {
      if (skip.contains(x, y)) continue;
      int left, right;
      texels(x, window.width, screen.width, left, right);
      uint32_t seen = window.at(x, y);
      if (Fits(seen, screen, left, right, top, bottom, fit)) continue;
      char text[200];
      std::snprintf(text, sizeof text, "window %d x %d at (%d, %d) shows %06X, the screen's (%d, %d) of %d x %d is %06X",
                    window.width, window.height, x, y, seen, right, bottom, screen.width, screen.height,
                    screen.at(right, bottom));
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

// A window in a child process on this suite's private X server. The child's
// game reads commands from one pipe on its own thread; a helper thread of the
// child saves the screen whenever a byte comes on a second pipe (so the test
// can have the screen saved while the game thread is held in a line input or
// a dialog); both report on a third. What the child prints goes to a file: a
// child that ends early (a crash, a sanitizer's report) fails the test with
// its exit status and the end of that output.
using ChildGame = std::function<void(int commands, int reports, const std::string& savePath)>;

// The last this many bytes of the child's output go into a failure message.
constexpr size_t OUTPUT_TAIL = 4000;

class WindowChildTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A write to the pipe of a child that has ended fails instead of ending
    // the test program.
    signal(SIGPIPE, SIG_IGN);
    started = xserver_start(server);
  }
  static void TearDownTestSuite() { xserver_stop(server); }

  void StartChild(const std::string& name, const ChildGame& game) {
    if (!started) GTEST_SKIP() << "Xvfb cannot be started";
    savePath = (std::filesystem::temp_directory_path() / ("window_redraw_" + std::to_string(getpid()) + "_" + name))
                   .string();
    display = XOpenDisplay(server.display.c_str());
    ASSERT_NE(nullptr, display);
    int commandPipe[2], savePipe[2], reportPipe[2];
    ASSERT_EQ(0, pipe(commandPipe));
    ASSERT_EQ(0, pipe(savePipe));
    ASSERT_EQ(0, pipe(reportPipe));
    child = fork();
    if (child == 0) {
      close(commandPipe[1]);
      close(savePipe[1]);
      close(reportPipe[0]);
      int output = open(OutputPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(output, 1);
      dup2(output, 2);
      setenv("DISPLAY", server.display.c_str(), 1);
      int in = commandPipe[0], saves = savePipe[0], out = reportPipe[1];
      std::string path = savePath, now = NowPath();
      std::thread([=] {
        while (ReadCommand(saves) != 0) {
          SaveScreen(now);
          Report(out, "saved");
        }
      }).detach();
      RunOptions options;
      options.sound = false;
      _exit(sys_run([=] { game(in, out, path); }, options));
    }
    close(commandPipe[0]);
    close(savePipe[0]);
    close(reportPipe[1]);
    commands = commandPipe[1];
    saves = savePipe[1];
    reports = reportPipe[0];
    fcntl(reports, F_SETFL, O_NONBLOCK);
  }

  void TearDown() override {
    if (commands >= 0) close(commands);
    if (saves >= 0) close(saves);
    if (child > 0) {
      // The game ends with exit code 0 when its commands end; a child stuck
      // elsewhere is killed.
      if (!xserver_wait_for([&] { return !ChildEnd().empty(); }, 10.0)) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        ADD_FAILURE() << "the window's process did not end when its commands ended; its last output:\n" << Output();
      } else if (!WIFEXITED(childStatus) || WEXITSTATUS(childStatus) != 0) {
        ADD_FAILURE() << ChildEnd();
      }
    }
    if (reports >= 0) close(reports);
    if (display) XCloseDisplay(display);
    if (!savePath.empty()) {
      std::filesystem::remove(savePath);
      std::filesystem::remove(NowPath());
      std::filesystem::remove(OutputPath());
    }
    if (started) xserver_wait_for([] { return xserver_windows(server).empty(); }, 5.0);
  }

  // Sends a command and waits for the game's report of it.
  void Command(char c, const std::string& report) {
    Send(c);
    ASSERT_TRUE(WaitReport(report)) << "the game did not report \"" << report << "\": " << seen << ChildEnd();
  }
  void Send(char c) { ASSERT_EQ(1, write(commands, &c, 1)) << ChildEnd(); }

  // How the child ended, with the end of its output; "" while it runs.
  std::string ChildEnd() {
    if (!childEnded && child > 0 && waitpid(child, &childStatus, WNOHANG) == child) childEnded = true;
    if (!childEnded) return "";
    std::string how = WIFEXITED(childStatus) ? "exited with code " + std::to_string(WEXITSTATUS(childStatus))
                      : WIFSIGNALED(childStatus)
                          ? "was killed by signal " + std::to_string(WTERMSIG(childStatus)) + " (" +
                                strsignal(WTERMSIG(childStatus)) + ")"
                          : "ended";
    return "\nthe window's process " + how + "; its last output:\n" + Output();
  }
  // The end of what the child printed.
  std::string Output() const {
    std::ifstream in(OutputPath(), std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return all.size() > OUTPUT_TAIL ? "..." + all.substr(all.size() - OUTPUT_TAIL) : all;
  }
  std::string OutputPath() const { return savePath + "_output"; }

  // The screen as it is now, saved by the child's helper; empty when it was not.
  Picture32 ScreenNow() {
    if (write(saves, "s", 1) != 1 || !WaitReport("saved")) return {};
    return LoadScreen(NowPath());
  }
  std::string NowPath() const { return savePath + "_now"; }

  // Waits for the next report line `text`; the reports up to it are used up,
  // so a step's report is never taken from an earlier step. False at once
  // when the child has ended without it.
  bool WaitReport(const std::string& text) {
    bool found = false;
    xserver_wait_for([&] {
      char buffer[256];
      ssize_t n;
      while ((n = read(reports, buffer, sizeof buffer)) > 0) seen.append(buffer, size_t(n));
      size_t at = seen.find(text + "\n");
      if (at != std::string::npos) {
        seen.erase(0, at + text.size() + 1);
        found = true;
      }
      return found || !ChildEnd().empty();
    }, 20.0);
    return found;
  }

  // Presses keys (xdotool key names) into the window, `delayMs` apart.
  void Press(unsigned long window, const std::string& keys, int delayMs) {
    ASSERT_EQ(0, xserver_shell(server, "xdotool windowfocus --sync " + std::to_string(window) + " key --delay " +
                                           std::to_string(delayMs) + " " + keys));
  }
  void Press(const std::string& keys, int delayMs) {
    std::vector<XWindowInfo> windows = xserver_windows(server);
    ASSERT_EQ(1u, windows.size());
    Press(windows[0].id, keys, delayMs);
  }

  // The child's window once it is full screen; 0 when it never gets there.
  unsigned long WaitFullScreen() {
    unsigned long id = 0;
    xserver_wait_for([&] {
      std::vector<XWindowInfo> windows = xserver_windows(server);
      bool full = windows.size() == 1 && windows[0].x == 0 && windows[0].y == 0 && windows[0].width == 1920 &&
                  windows[0].height == 1080;
      if (full) id = windows[0].id;
      return full;
    }, 20.0);
    return id;
  }

  static XServer server;
  static bool started;
  std::string savePath;
  Display* display = nullptr;
  pid_t child = -1;
  bool childEnded = false;
  int childStatus = 0;  // once it has ended
  int commands = -1;
  int saves = -1;
  int reports = -1;
  std::string seen;
};

XServer WindowChildTest::server;
bool WindowChildTest::started = false;

class WindowRedraw : public WindowChildTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    bool page = GetParam();
    StartChild(page ? "page" : "picture", [page](int in, int out, const std::string& path) { RedrawGame(page, in, out, path); });
  }

  // Waits until the window has blinked: gone from one picture to another and
  // back to the first.
  void WaitBlink() {
    std::vector<std::vector<uint32_t>> last;  // the last three pictures that differed
    int seenPictures = 0;
    bool blinked = xserver_wait_for([&] {
      Picture32 now = Grab(display);
      if (!last.empty() && now.rgb == last.back()) return false;
      last.push_back(std::move(now.rgb));
      ++seenPictures;
      if (last.size() > 3) last.erase(last.begin());
      return last.size() == 3 && last[0] == last[2];
    }, 20.0);
    ASSERT_TRUE(blinked) << "the cursor did not blink (" << seenPictures << " different pictures seen)";
  }

  // Waits until the window shows the saved screen everywhere outside `skip`.
  void ExpectWindowShowsScreen(const std::string& step, const Rect& skip = {}) {
    Picture32 screen = LoadScreen(savePath);
    ASSERT_FALSE(screen.rgb.empty()) << step << ": no saved screen";
    std::string last;
    bool shown = xserver_wait_for([&] { return (last = Mismatch(Grab(display), screen, skip)).empty(); }, 20.0);
    EXPECT_TRUE(shown) << step << ": " << last;
  }
};

TEST_P(WindowRedraw, WindowEndsOnTheFinalPictureAfterPartialChanges) {
  // Full screen reached, and the first (whole) frame shown.
  ASSERT_NE(0u, WaitFullScreen()) << "the window did not reach full screen";

  for (int i = 0; i < 3; ++i) {
    Command('b', "done b");
    ExpectWindowShowsScreen("boxes " + std::to_string(i + 1));
  }

  // The cursor blinks off and on again before each key and before the end.
  ASSERT_EQ(1, write(commands, "i", 1));
  for (const char* key : {"4", "5", "Return"}) {
    WaitBlink();
    ASSERT_FALSE(HasFatalFailure());
    Press(key, 20);
  }
  ASSERT_TRUE(WaitReport("done i")) << seen << ChildEnd();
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
  ASSERT_TRUE(WaitReport("done e")) << seen << ChildEnd();
  ExpectWindowShowsScreen("after the dialog closed");

  Command('b', "done b");
  ExpectWindowShowsScreen("boxes after the dialog");
}

INSTANTIATE_TEST_SUITE_P(Screens, WindowRedraw, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Page640x480" : "Picture1920x1080"; });

}  // namespace

// ---- A window of any size ----

class WindowResize : public WindowChildTest {
 protected:
  void SetUp() override {
    StartChild("resize", [](int in, int out, const std::string& path) { RedrawGame(false, in, out, path); });
  }

  // Waits until the window shows the screen as it is now stretched over the
  // whole window; with `dialog`, the error dialog centred in the window and
  // the screen all around it.
  void ExpectShown(unsigned long window, const std::string& step, bool dialog) {
    std::string last;
    bool shown = xserver_wait_for([&] {
      Picture32 screen = ScreenNow();
      Picture32 seen = GrabWindow(display, window);
      Rect skip;
      if (dialog) {
        skip = FindDialog(seen);
        int left = skip.x, right = seen.width - skip.x - skip.w;
        if (skip.w == 0 || std::abs(left - right) > 2) {
          last = "no dialog centred in the window (" + std::to_string(left) + " and " + std::to_string(right) +
                 " pixels beside it)";
          return false;
        }
      }
      return (last = Mismatch(seen, screen, skip, Fit::Blend)).empty();
    }, 30.0);
    EXPECT_TRUE(shown) << step << ": " << last;
  }

  // Waits until the screen differs from `before` (the game has begun a step).
  void WaitScreenChange(const Picture32& before) {
    ASSERT_TRUE(xserver_wait_for([&] { return ScreenNow().rgb != before.rgb; }, 20.0)) << "the screen did not change";
  }

  // The window, `width` x `height` now, looked at down its middle column: a
  // description when more than a quarter of those pixels are black, else
  // empty. The game's pictures hold no black, and a window that only gets
  // smaller never shows what lies behind it, so black there is a frame
  // presented from a back buffer that was never drawn.
  std::string BlackFrame(unsigned long window, int width, int height) {
    XImage* image = XGetImage(display, window, width / 2, 0, 1, unsigned(height), AllPlanes, ZPixmap);
    if (!image) return "";
    int black = 0;
    for (int y = 0; y < height; ++y) black += (XGetPixel(image, 0, y) & 0xFFFFFF) == 0;
    XDestroyImage(image);
    if (black * 4 <= height) return "";
    return "at " + std::to_string(width) + " x " + std::to_string(height) + " the window showed " +
           std::to_string(black) + " of its " + std::to_string(height) + " rows black";
  }
};

// Any change of the window's size (smaller, larger, another shape, several
// at once, while the game draws, while a line input blinks its cursor, while
// the error dialog is open), the switch to and from full screen, and another
// window laid over it and taken away: the window shows the whole screen
// stretched to it, and goes on doing so as the game draws changed rows.
TEST_F(WindowResize, ShowsTheWholePictureAtEverySize) {
  // X errors (a window read while it changes) must not end the test program.
  XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  unsigned long window = WaitFullScreen();
  ASSERT_NE(0u, window) << "the window did not reach full screen";
  Command('p', "done p");
  auto resize = [&](int width, int height) {
    ASSERT_EQ(0, xserver_shell(server, "xdotool windowsize --sync " + std::to_string(window) + " " +
                                           std::to_string(width) + " " + std::to_string(height)));
  };
  auto boxes = [&] { Command('b', "done b"); };
  auto fullScreen = [&](bool on) {
    Command(on ? 'f' : 'w', on ? "done f" : "done w");
    ASSERT_TRUE(xserver_wait_for([&] {
      XWindowAttributes a;
      return XGetWindowAttributes(display, window, &a) && (a.width == 1920 && a.height == 1080) == on;
    }, 20.0)) << "full screen did not turn " << (on ? "on" : "off");
  };
  auto cover = [&] {
    Window over = XCreateSimpleWindow(display, DefaultRootWindow(display), 100, 100, 600, 400, 0, 0, 0xFFFFFF);
    XMapRaised(display, over);
    XSync(display, False);
    ASSERT_TRUE(xserver_wait_for([&] { return Grab(display).at(300, 300) == 0xFFFFFF; })) << "the cover is not shown";
    XDestroyWindow(display, over);
    XSync(display, False);
  };
  struct Step {
    const char* name;
    std::function<void()> act;
    bool dialog = false;
  };
  const Step steps[] = {
      {"full screen", [] {}},
      {"boxes at full screen", boxes},
      {"smaller, the same shape", [&] { resize(1280, 720); }},
      {"boxes at 1280 x 720", boxes},
      {"another shape", [&] { resize(1000, 700); }},
      {"boxes at 1000 x 700", boxes},
      {"larger", [&] { resize(1600, 1000); }},
      {"several sizes in a row",
       [&] {
         resize(700, 500);
         resize(1500, 900);
         resize(1100, 800);
         resize(1366, 768);
       }},
      {"boxes after them", boxes},
      {"while the game draws",
       [&] {
         Picture32 before = ScreenNow();
         Send('a');
         WaitScreenChange(before);
         resize(1200, 900);
         resize(900, 600);
         Command('s', "done a");
       }},
      {"dragged smaller while the game draws",
       [&] {
         // As a window manager drags a border: many small steps in a row,
         // each before the window has redrawn for the one before, and the
         // window looked at between them.
         resize(1600, 1000);
         Picture32 before = ScreenNow();
         Send('a');
         WaitScreenChange(before);
         std::string black;
         for (int step = 0; step < DRAG_STEPS && black.empty(); ++step) {
           int width = 1600 - step * 6, height = 1000 - step * 4;
           XResizeWindow(display, window, unsigned(width), unsigned(height));
           XSync(display, False);
           auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(DRAG_STEP_MS + (step * 37) % 50);
           do black = BlackFrame(window, width, height);
           while (black.empty() && std::chrono::steady_clock::now() < next);
         }
         Command('s', "done a");
         EXPECT_TRUE(black.empty()) << black;
       }},
      {"while a line input blinks",
       [&] {
         Picture32 before = ScreenNow();
         Send('i');
         WaitScreenChange(before);
         resize(1280, 720);
         resize(1024, 768);
       }},
      {"the line input ended",
       [&] {
         Press(window, "Return", 20);
         ASSERT_TRUE(WaitReport("done i")) << seen << ChildEnd();
       }},
      {"while the dialog is open",
       [&] {
         Send('e');
         ASSERT_TRUE(xserver_wait_for([&] { return FindDialog(GrabWindow(display, window)).w > 0; }, 20.0))
             << "no dialog";
         resize(1100, 650);
       },
       true},
      {"the dialog answered",
       [&] {
         Send('x');  // the game's second thread draws nothing
         Press(window, "Return", 20);
         ASSERT_TRUE(WaitReport("done e")) << seen << ChildEnd();
       }},
      {"full screen off", [&] { fullScreen(false); }},
      {"boxes in the window", boxes},
      {"covered and uncovered", cover},
      {"full screen on", [&] { fullScreen(true); }},
      {"boxes at full screen again", boxes},
  };
  for (const Step& step : steps) {
    step.act();
    ASSERT_FALSE(HasFatalFailure()) << step.name;
    ExpectShown(window, step.name, step.dialog);
  }
  XSetErrorHandler(previous);
}
