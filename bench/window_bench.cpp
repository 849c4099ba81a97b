// The real window on a private Xvfb: how long a pixel the game draws takes to
// reach the display, and how much CPU the window process spends while the
// screen does not change and while the game waits at a line input with its
// blinking cursor. The window runs in a child process; this process reads the
// display as any X client would. Also, without a window, what the service
// thread's capture costs after a cursor blink.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/gfx.h"
#include "platform/kbd.h"
#include "platform/sys.h"
#include "platform/txt.h"
#include "tests/support/xserver.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using Clock = std::chrono::steady_clock;

XServer& Server() {
  static XServer server;
  static bool started = xserver_start(server);
  (void)started;
  return server;
}

// Runs `game` in a full-screen window in a child process; the game reads
// its commands from the pipe whose other end is returned in `commands`.
pid_t StartWindow(int& commands, void (*game)(int)) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[1]);
    int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, 2);
    setenv("DISPLAY", Server().display.c_str(), 1);
    int in = fds[0];
    RunOptions options;
    options.sound = false;  // the window alone: no audio device to open or mix
    int code = sys_run(
        [game, in] {
          sys_fullscreen(true);
          PictureHandle screen = img_new(1920, 1080, 32);
          gfx_screen(screen);
          gfx_set_dest(screen);
          game(in);
        },
        options);
    _exit(code);
  }
  close(fds[0]);
  commands = fds[1];
  return pid;
}

// Draws a red 100 x 100 box, then the box again in the colour of each byte
// it reads (0 red, 1 blue, other values end the game).
void DrawBoxes(int in) {
  gfx_line(0, 0, 99, 99, 0xFFFF0000u, LINE_FILLED_BOX);
  unsigned char c;
  while (read(in, &c, 1) == 1 && c <= 1) gfx_line(0, 0, 99, 99, c == 0 ? 0xFFFF0000u : 0xFF0000FFu, LINE_FILLED_BOX);
}

// Runs `step` every 5 ms after the red box, until the pipe closes.
void Animate(int in, void (*step)(int)) {
  gfx_line(0, 0, 99, 99, 0xFFFF0000u, LINE_FILLED_BOX);
  std::atomic<bool> closed{false};
  std::thread watch([in, &closed] {
    unsigned char c;
    while (read(in, &c, 1) == 1) {
    }
    closed = true;
  });
  for (int n = 0; !closed; ++n) {
    step(n);
    usleep(5000);
  }
  watch.join();
}

// A shell in flight: a 4 x 4 box moving along a row.
void MoveShell(int in) {
  Animate(in, [](int n) {
    int x = 200 + n % 1600;
    gfx_line(x - 1, 500, x - 1, 503, 0xFF000000u, LINE_FILLED_BOX);
    gfx_line(x, 500, x + 3, 503, 0xFFFFFFFFu, LINE_FILLED_BOX);
  });
}

// A flash over the whole screen below the red box, a new colour every time.
void FlashScreen(int in) {
  Animate(in, [](int n) { gfx_line(0, 100, 1919, 1079, 0xFF000000u | uint32_t(n % 256) * 0x010101u, LINE_FILLED_BOX); });
}

// The angle prompt of a turn: a red box, the question at the top left, and a
// line input that blinks its cursor until the pipe closes.
void WaitAtPrompt(int in) {
  gfx_line(0, 0, 99, 99, 0xFFFF0000u, LINE_FILLED_BOX);
  txt_locate(1, 20);
  txt_print("Angle? ", false);
  std::thread([in] {
    unsigned char c;
    while (read(in, &c, 1) == 1) {
    }
    check_request_end();
  }).detach();
  float angle = 0;
  kbd_input(angle);
}

void EndWindow(pid_t pid, int commands) {
  close(commands);
  for (int i = 0; i < 200; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

unsigned long RootPixel(Display* display, int x, int y) {
  XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return ~0ul;
  unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
  XDestroyImage(image);
  return pixel;
}

// Polls the root pixel until it shows `rgb`; false after `seconds`.
bool WaitPixel(Display* display, unsigned long rgb, int seconds = 1) {
  Clock::time_point end = Clock::now() + std::chrono::seconds(seconds);
  while (Clock::now() < end)
    if (RootPixel(display, 50, 50) == rgb) return true;
  return false;
}

double Percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

// CPU seconds of the whole process so far, summed over its threads
// (schedstat: nanoseconds on a CPU).
double ProcessCpuSeconds(pid_t pid) {
  double total = 0;
  std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (!dir) return 0.0;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::string path = tasks + "/" + entry->d_name + "/schedstat";
    if (FILE* file = std::fopen(path.c_str(), "r")) {
      unsigned long long ns = 0;
      if (std::fscanf(file, "%llu", &ns) == 1) total += double(ns) * 1e-9;
      std::fclose(file);
    }
  }
  closedir(dir);
  return total;
}

// CPU time of the whole window process (event loop, redraws, service thread,
// the GL driver's threads, the game thread) over `seconds` of each
// iteration, as a share of one core over all iterations; the window already
// shows the red box.
void MeasureWindowCpu(benchmark::State& state, pid_t pid, int seconds) {
  double cpu = 0;
  double wall = 0;
  for (auto _ : state) {
    double before = ProcessCpuSeconds(pid);
    Clock::time_point start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    double used = ProcessCpuSeconds(pid) - before;
    double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    cpu += used;
    wall += elapsed;
    state.SetIterationTime(elapsed);
  }
  state.counters["cpu_percent_of_a_core"] = wall > 0 ? cpu / wall * 100.0 : 0;
}

}  // namespace

// From the game's drawing call to the pixel on the display; each sample
// starts at a random moment of the 16 ms capture cycle.
static void BM_DrawToDisplayLatency(benchmark::State& state) {
  if (Server().pid <= 0) {
    state.SkipWithError("Xvfb cannot be started");
    return;
  }
  int commands = -1;
  pid_t pid = StartWindow(commands, DrawBoxes);
  Display* display = XOpenDisplay(Server().display.c_str());
  unsigned char colour = 0;  // the box the window shows now
  // Wait for the window: full screen with the first box shown.
  WaitPixel(display, 0xFF0000, 10);
  std::mt19937 random(7);
  std::vector<double> samples;
  for (auto _ : state) {
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 32000));
    colour ^= 1;
    Clock::time_point start = Clock::now();
    ssize_t ignored = write(commands, &colour, 1);
    (void)ignored;
    if (!WaitPixel(display, colour == 0 ? 0xFF0000 : 0x0000FF)) {
      state.SkipWithError("the drawn pixel did not reach the display");
      break;
    }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    samples.push_back(seconds * 1000.0);
  }
  if (!samples.empty()) {
    state.counters["median_ms"] = Percentile(samples, 0.5);
    state.counters["p95_ms"] = Percentile(samples, 0.95);
  }
  XCloseDisplay(display);
  EndWindow(pid, commands);
}
BENCHMARK(BM_DrawToDisplayLatency)->Iterations(200)->UseManualTime()->Unit(benchmark::kMillisecond);

// The CPU share of a window whose game runs `game`, once it shows the game's
// red box.
static void WindowCpu(benchmark::State& state, void (*game)(int), int seconds) {
  if (Server().pid <= 0) {
    state.SkipWithError("Xvfb cannot be started");
    return;
  }
  int commands = -1;
  pid_t pid = StartWindow(commands, game);
  Display* display = XOpenDisplay(Server().display.c_str());
  WaitPixel(display, 0xFF0000, 10);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  MeasureWindowCpu(state, pid, seconds);
  XCloseDisplay(display);
  EndWindow(pid, commands);
}

// Two seconds of an unchanging screen: the game thread waits in a read.
static void BM_IdleWindowCpu(benchmark::State& state) { WindowCpu(state, DrawBoxes, 2); }
BENCHMARK(BM_IdleWindowCpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Four seconds (16 blinks of the cursor, each a change of the 1920 x 1080
// screen) of a game waiting at a line input, as at the angle prompt.
static void BM_BlinkingPromptCpu(benchmark::State& state) { WindowCpu(state, WaitAtPrompt, 4); }
BENCHMARK(BM_BlinkingPromptCpu)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// Four seconds of animation drawn every 5 ms: a shell's small box moving,
// and the whole screen changing colour (a blast's flash at its largest).
static void BM_ShellFlightCpu(benchmark::State& state) { WindowCpu(state, MoveShell, 4); }
BENCHMARK(BM_ShellFlightCpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
static void BM_FlashCpu(benchmark::State& state) { WindowCpu(state, FlashScreen, 4); }
BENCHMARK(BM_FlashCpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The service thread's capture after one blink of the input cursor (the
// bottom two pixel rows of one cell on a 1920 x 1080 screen): only the rows
// the blink recorded are copied and compared. Beside it the floor: the same
// capture taken afresh (serial 0), which copies the whole screen.
static void BlinkAndCapture(benchmark::State& state, bool whole) {
  sys_reset();
  PictureHandle screen = img_new(1920, 1080, 32);
  gfx_screen(screen);
  gfx_set_dest(screen);
  ScreenCapture capture;
  gfx_capture(capture);
  uint32_t colour = 0xFF000000u;
  for (auto _ : state) {
    colour ^= 0x00FFFFFFu;
    gfx_line(8, 14, 15, 15, colour, LINE_FILLED_BOX);
    if (whole) capture.serial = 0;
    gfx_capture(capture);
    benchmark::DoNotOptimize(capture.argb.data());
  }
  sys_reset();
}
static void BM_CaptureAfterBlink(benchmark::State& state) { BlinkAndCapture(state, false); }
BENCHMARK(BM_CaptureAfterBlink)->Unit(benchmark::kMicrosecond);
static void BM_CaptureWholeScreen(benchmark::State& state) { BlinkAndCapture(state, true); }
BENCHMARK(BM_CaptureWholeScreen)->Unit(benchmark::kMicrosecond);
