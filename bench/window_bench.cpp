// The real window on a private Xvfb: how long a pixel the game draws takes to
// reach the display, and how much CPU the window side spends while the
// screen does not change. The window runs in a child process; this process
// reads the display as any X client would.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/display/window.h"
#include "platform/gfx.h"
#include "platform/sys.h"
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

// A window whose game draws a 100 x 100 box in the colour of each byte it
// reads from `commands` (0 red, 1 blue, other values end the game).
pid_t StartDrawingWindow(int& commands) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[1]);
    int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, 2);
    setenv("DISPLAY", Server().display.c_str(), 1);
    int in = fds[0];
    int code = display_window_run([in] {
      sys_fullscreen(true);
      PictureHandle screen = img_new(1920, 1080, 32);
      gfx_screen(screen);
      gfx_set_dest(screen);
      unsigned char c;
      while (read(in, &c, 1) == 1 && c <= 1) gfx_line(0, 0, 99, 99, c == 0 ? 0xFFFF0000u : 0xFF0000FFu, LINE_FILLED_BOX);
    });
    _exit(code);
  }
  close(fds[0]);
  commands = fds[1];
  return pid;
}

// Starts the drawing window, connects to its display and has it draw the
// first box (colour 0).
pid_t StartWithFirstBox(int& commands, Display*& display) {
  pid_t pid = StartDrawingWindow(commands);
  display = XOpenDisplay(Server().display.c_str());
  unsigned char colour = 0;
  ssize_t ignored = write(commands, &colour, 1);
  (void)ignored;
  return pid;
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

// Polls the root pixel until it shows `rgb`; false after a second.
bool WaitPixel(Display* display, unsigned long rgb) {
  Clock::time_point end = Clock::now() + std::chrono::seconds(1);
  while (Clock::now() < end)
    if (RootPixel(display, 50, 50) == rgb) return true;
  return false;
}

double Percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

}  // namespace

// From the game's drawing call to the pixel on the display; each sample
// starts at a random moment of the 32 ms capture cycle.
static void BM_DrawToDisplayLatency(benchmark::State& state) {
  if (Server().pid <= 0) {
    state.SkipWithError("Xvfb cannot be started");
    return;
  }
  int commands = -1;
  Display* display = nullptr;
  pid_t pid = StartWithFirstBox(commands, display);
  unsigned char colour = 0;  // the box the window shows now
  // Wait for the window: full screen with the first box shown.
  Clock::time_point giveUp = Clock::now() + std::chrono::seconds(10);
  while (RootPixel(display, 50, 50) != 0xFF0000 && Clock::now() < giveUp)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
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

// CPU time of the whole window process (event loop, redraws, service
// thread, the GL driver's threads) over two seconds of an unchanging screen,
// as a share of one core. The game thread waits in a read meanwhile.
static void BM_IdleWindowCpu(benchmark::State& state) {
  if (Server().pid <= 0) {
    state.SkipWithError("Xvfb cannot be started");
    return;
  }
  int commands = -1;
  Display* display = nullptr;
  pid_t pid = StartWithFirstBox(commands, display);
  WaitPixel(display, 0xFF0000);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Nanoseconds on a CPU, summed over the process's threads (schedstat).
  auto cpuSeconds = [pid] {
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
  };
  double percent = 0;
  for (auto _ : state) {
    double before = cpuSeconds();
    Clock::time_point start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    double after = cpuSeconds();
    double wall = std::chrono::duration<double>(Clock::now() - start).count();
    percent = (after - before) / wall * 100.0;
    state.SetIterationTime(wall);
  }
  state.counters["cpu_percent_of_a_core"] = percent;
  XCloseDisplay(display);
  EndWindow(pid, commands);
}
BENCHMARK(BM_IdleWindowCpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
