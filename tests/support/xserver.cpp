// A private Xvfb for the window tests, and the X queries they make.
#include "tests/support/xserver.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <thread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// Runs a private Xvfb as a child process and questions it through Xlib or shell tools.
// xserver_start fills in the pid and display name; the queries address the server by that name, so
// they need a successful start first, while xserver_stop uses the pid. No X connection is shared:
// each Xlib query opens its own and closes it before it returns.
void xserver_pause_ms(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// ---- The server ----

bool xserver_start(XServer& server) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    // The server ends with the test program, however that ends.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    close(fds[0]);
    int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, 1);
    dup2(quiet, 2);
    // The pipe's write end stays open across exec, so Xvfb gets its number as text, say "5", and
    // reports on it.
    std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset",
           static_cast<char*>(nullptr));
    // Reached only when Xvfb could not be executed. _exit skips the exit handlers and buffered
    // output copied from the test program.
    _exit(127);
  }
  // The parent must drop its own write end: otherwise the read below would never see end of file
  // if the child died without reporting.
  close(fds[1]);
  // Xvfb writes its display number and a line end once it accepts clients.
  std::string number;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (number.empty()) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return false;
  }
  server.pid = pid;
  server.display = ":" + number;
  return true;
}

void xserver_stop(XServer& server) {
  // Makes a second stop harmless, and keeps kill from getting -1 or 0, which would signal a whole
  // set of processes.
  if (server.pid <= 0) return;
  kill(server.pid, SIGTERM);
  waitpid(server.pid, nullptr, 0);
  server.pid = -1;
}

int xserver_shell(const XServer& server, const std::string& command, std::string* output) {
  // The assignment holds for the first command of a pipeline only; in the screenshot's line that
  // is xwd, the one that needs the display.
  std::string line = "DISPLAY=" + server.display + " " + command;
  FILE* pipe = popen(line.c_str(), "r");
  if (!pipe) return -1;
  char buffer[65536];
  size_t n;
  // Reads to the end even without `output`, so a command that prints a lot is not stuck on a full
  // pipe.
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    if (output) output->append(buffer, n);
  }
  int status = pclose(pipe);
  // pclose returns a wait status: exit code 3 arrives as 768 and is unpacked to 3. A shell ended
  // by a signal gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// ---- Windows ----

static Display* open_server(const XServer& server) { return XOpenDisplay(server.display.c_str()); }

std::vector<XWindowInfo> xserver_windows(const XServer& server) {
  std::vector<XWindowInfo> found;
  Display* display = open_server(server);
  if (!display) return found;
  Window root = DefaultRootWindow(display);
  Window rootReturn, parent;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display, root, &rootReturn, &parent, &children, &count)) {
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes attributes;
      if (!XGetWindowAttributes(display, children[i], &attributes)) continue;
      // Skips windows that are not on show and input-only ones, which have no picture.
      if (attributes.map_state != IsViewable || attributes.c_class != InputOutput) continue;
      XWindowInfo info;
      info.id = children[i];
      info.x = attributes.x;
      info.y = attributes.y;
      info.width = attributes.width;
      info.height = attributes.height;
      char* name = nullptr;
      if (XFetchName(display, children[i], &name) && name) {
        info.title = name;
        XFree(name);
      }
      found.push_back(info);
    }
    if (children) XFree(children);
  }
  XCloseDisplay(display);
  return found;
}

void xserver_root_size(const XServer& server, int& width, int& height) {
  width = height = 0;
  Display* display = open_server(server);
  if (!display) return;
  width = DisplayWidth(display, DefaultScreen(display));
  height = DisplayHeight(display, DefaultScreen(display));
  XCloseDisplay(display);
}

void xserver_close_window(const XServer& server, unsigned long window) {
  Display* display = open_server(server);
  if (!display) return;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the event goes to the client that created the window. Closing the
  // display then flushes the request.
  XSendEvent(display, window, False, NoEventMask, &event);
  XCloseDisplay(display);
}

std::vector<uint8_t> xserver_screenshot(const XServer& server, int& width, int& height) {
  xserver_root_size(server, width, height);
  std::string bytes;
  xserver_shell(server, "xwd -root -silent | convert xwd:- -depth 8 rgb:-", &bytes);
  // A full picture is 1920 * 1080 * 3 = 6220800 bytes; any other length, as when a tool fails,
  // gives an empty result.
  if (bytes.size() != size_t(width) * size_t(height) * 3) return {};
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}
