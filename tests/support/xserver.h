// Tests of the real window: a private X server (Xvfb) per test program, so
// that key presses sent to it reach only that program's windows, and the few
// X queries the tests need (find the window, its size and title, close it
// as a window manager would, a screenshot of the root window).
#pragma once
#include <sys/types.h>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

struct XServer {
  pid_t pid = -1;
  std::string display;  // e.g. ":5"
};

// Starts Xvfb at 1920 x 1080 x 24 on a free display; false when it cannot.
bool xserver_start(XServer& server);
void xserver_stop(XServer& server);

// Runs a shell command with DISPLAY set to the server; returns its exit
// status and, when `output` is given, what it printed.
int xserver_shell(const XServer& server, const std::string& command, std::string* output = nullptr);

// A top-level window of the server as the tests see it.
struct XWindowInfo {
  unsigned long id = 0;
  std::string title;
  int x = 0, y = 0, width = 0, height = 0;
};
// Every mapped top-level window.
std::vector<XWindowInfo> xserver_windows(const XServer& server);
// The root window's size.
void xserver_root_size(const XServer& server, int& width, int& height);
// Sends WM_DELETE_WINDOW, as a window manager's close button does.
void xserver_close_window(const XServer& server, unsigned long window);
// The root window as red, green, blue bytes, taken with xwd and ImageMagick.
std::vector<uint8_t> xserver_screenshot(const XServer& server, int& width, int& height);

// Polls `done` every 20 ms until `seconds` have passed on the clock (however
// long each check takes); true once it held.
template <typename Check>
bool xserver_wait_for(Check done, double seconds = 10.0);
void xserver_pause_ms(int milliseconds);

template <typename Check>
bool xserver_wait_for(Check done, double seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    xserver_pause_ms(20);
  }
  return done();
}
