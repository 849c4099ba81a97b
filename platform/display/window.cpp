// The freeglut + OpenGL window. The main thread runs freeglut's event loop:
// it redraws from the newest captured frame, turns key presses into KeyRing
// entries, applies the title and full-screen requests (which it keeps) and
// draws the error dialog over the screen. A service thread captures every
// 16 ms the rows of the visible screen drawn since its last look; the game
// runs on a thread of its own (the sounds on the one of snd.cpp). Only the
// rows that changed are uploaded, drawn and, where GLX can copy part of the
// back buffer, put on the display. A second Xlib connection listens on the
// window for Pause and Ctrl+Pause, which freeglut never reports.
#include "platform/display/window.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/check.h"
#include "platform/display/keys.h"
#include "platform/err.h"
#include "platform/gfx.h"
#include "platform/kbd.h"
#include "platform/snd.h"

// Library headers last: Xlib defines macros (None, Bool, Status) that would
// clash with the platform's own headers.
#include <GL/glew.h>
#include <GL/freeglut.h>
#include <GL/glx.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

using Clock = std::chrono::steady_clock;

// One schedule for both threads: the window's tick every 16 ms, and the
// service thread SERVICE_LEAD before each tick (its capture of a frame), so a
// new frame waits only moments for its redraw. A capture copies and compares
// only the rows drawn since the last one, a small part of what all of a
// 1920 x 1080 screen costs (window_bench measures both).
constexpr Clock::duration TICK_PERIOD = std::chrono::milliseconds(16);
constexpr Clock::duration SERVICE_LEAD = std::chrono::milliseconds(4);
// How long a closed window waits for the game thread to reach a check point.
constexpr auto CLOSE_GRACE = std::chrono::milliseconds(500);
// The windowed size: the 640 x 480 page at one and a half times.
constexpr int WINDOW_WIDTH = 960;
constexpr int WINDOW_HEIGHT = 720;
// Changed rows closer than this (screen rows) are drawn as one band: the rows
// between cost less than another pass over the window.
constexpr int BAND_MERGE_GAP = 16;
// More bands than this are drawn as one, from the first to the last.
constexpr size_t MAX_BANDS = 8;
// The longest a slow redraw holds back the next one (a stalled machine must
// not leave the window behind for as long as it stalled).
constexpr Clock::duration MAX_REDRAW_HOLD = std::chrono::milliseconds(50);
// The error dialog's colours (RGB).
constexpr uint32_t DIALOG_TITLE_BAR = 0x00008C;
constexpr uint32_t DIALOG_TITLE_TEXT = 0xFFFFFF;
constexpr uint32_t DIALOG_BODY = 0xD0D0D0;
constexpr uint32_t DIALOG_TEXT = 0x000000;
constexpr uint32_t DIALOG_BUTTON_EDGE = 0x333333;
constexpr uint32_t DIALOG_BUTTON_FACE = 0xE0E0E0;
constexpr const char* NO_DISPLAY_MESSAGE =
    "Quorl6: no X display available (DISPLAY is not set or cannot be opened)";

// ---- Requests ----

// The title and full-screen requests: set on the game thread, applied by the
// main thread.
struct Requests {
  std::mutex mutex;
  std::string title;  // under the lock
  std::atomic<bool> fullscreen{false};
};
Requests requests;

// ---- The state of a run, by the thread that owns it ----
// ResetRun sets each group afresh at the start of every run, so that a second
// run in one process finds nothing of the first.

// The frame hand-over: the service thread puts the rows of each capture that
// changed into the newest frame, the main thread uploads them; both under the
// lock.
struct Frame {
  std::vector<uint32_t> argb;  // opaque ARGB, row-major
  int width = 0;
  int height = 0;
  uint64_t serial = 0;  // one more for every captured frame that differs
  ChangedRows changed;  // since the last upload
};
struct FrameHandOver {
  std::mutex mutex;
  Frame newest;
  void reset() {
    std::lock_guard<std::mutex> lock(mutex);
    newest = Frame{};
  }
};
FrameHandOver frames;

// The schedule of the main and the service thread, and what the main thread
// tells the service thread.
struct Schedule {
  Clock::time_point origin;  // the start of both threads' grid; set before they start
  // No redraw before this: each redraw holds the next one back for as long
  // as it took, so a screen that changes all over at every capture is drawn
  // at most half the time (a software GL spends a core on a few whole
  // redraws a second), while small changes still go out at every tick. The
  // service thread takes no frame for a tick that will not draw it. (Main
  // thread writes; Clock ticks since the epoch.)
  std::atomic<Clock::rep> redrawHeldUntil{0};
  std::atomic<bool> serviceStop{false};
  void reset() {
    origin = {};
    redrawHeldUntil = 0;
    serviceStop = false;
  }
};
Schedule schedule;

// The game thread's end: the game thread writes it, the main thread waits
// for it; under the lock.
struct GameEnd {
  std::mutex mutex;
  std::condition_variable cv;
  struct Result {
    bool done = false;
    int exitCode = 0;
  } result;
  void reset() {
    std::lock_guard<std::mutex> lock(mutex);
    result = Result{};
  }
};
GameEnd gameEnd;

// The error dialog: the game thread fills it and waits; the main thread
// draws it and answers from keys and mouse; under the lock.
struct DialogState {
  bool open = false;
  bool critical = false;
  std::string title;
  std::string where;
  std::string text;
  int answer = -1;       // -1 waiting, 0 No, 1 Yes
  uint64_t serial = 0;   // one more on every change, so the window redraws
  bool refused = false;  // the window is gone: every dialog answers No
};
struct Dialog {
  std::mutex mutex;
  std::condition_variable cv;
  DialogState state;
  // The main thread, which draws the dialog and so can never wait for an
  // answer; set by ResetRun, which runs on it before the other threads start.
  std::thread::id mainThread;
  void reset() {
    std::lock_guard<std::mutex> lock(mutex);
    state = DialogState{};
    mainThread = std::this_thread::get_id();
  }
};
Dialog dialog;

// What the back buffer holds, for Mesa's software GL, which gives it the
// window's size only at the first drawing after a swap (a new size gets a new,
// empty buffer) and keeps it as it is from one swap to the next.
enum class BackBuffer {
  Swapped,  // nothing drawn since the last swap: the next drawing sizes it
  Sized,    // sized at the first drawing after the swap, at the size the window had for the whole redraw before it
  Unknown,  // the window's size changed while that drawing sized it: it may hold nothing but that drawing
};

// Button rectangles of the dialog as last drawn (window pixels, y down).
struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool contains(int px, int py) const { return w > 0 && px >= x && px < x + w && py >= y && py < y + h; }
};

// The main thread's own: the window, what it shows, the GL objects and the
// Pause watch.
struct WindowState {
  int windowWidth = WINDOW_WIDTH;
  int windowHeight = WINDOW_HEIGHT;
  Clock::time_point nextTick;
  std::string shownTitle;
  bool shownFullScreen = false;
  bool leaving = false;

  GLuint texture = 0;
  int textureWidth = 0;  // allocated size (a power of two without NPOT support)
  int textureHeight = 0;
  int shownWidth = 0;  // size of the frame in the texture
  int shownHeight = 0;
  uint64_t shownSerial = 0;
  uint64_t shownDialogSerial = 0;
  bool npotTextures = true;
  bool wholeRedrawWanted = true;  // the next redraw must draw and present every pixel
  bool sizeChanged = false;       // the window's size changed since the last whole redraw
  BackBuffer backBuffer = BackBuffer::Swapped;
  // Copies part of the back buffer to the window (GLX_MESA_copy_sub_buffer);
  // null where the GL stack has none, and then every redraw is whole.
  PFNGLXCOPYSUBBUFFERMESAPROC copySubBuffer = nullptr;

  Display* watchDisplay = nullptr;
  Window watchedWindow = 0;
  bool pauseDown = false;

  Rect yesButton;
  Rect noButton;
};
WindowState win;

// Everything above as at the start of a run (before any thread of it starts).
void ResetRun() {
  frames.reset();
  schedule.reset();
  gameEnd.reset();
  dialog.reset();
  win = WindowState{};
}

}  // namespace

// ---- Service thread: frame capture ----

// The deadline after `previous` on the grid origin + offset + k x period: the
// period does not stretch by the work done in it, and after a stall the grid
// goes on from the next slot instead of catching up in a burst.
static Clock::time_point NextSlot(Clock::time_point previous, Clock::duration period, Clock::duration offset) {
  Clock::time_point next = previous + period;
  Clock::time_point now = Clock::now();
  if (next < now) {
    auto behind = (now - schedule.origin - offset) / period + 1;
    next = schedule.origin + offset + behind * period;
  }
  return next;
}

// Hands the rows that a capture changed to the window as the newest frame.
// Rows not yet uploaded stay marked: a frame taken between two redraws adds
// its rows to the earlier frame's. A capture of a new size replaces the frame
// whole, and the frame keeps that news until it is uploaded.
static void TakeFrame(const ScreenCapture& capture) {
  const size_t width = size_t(capture.width);
  std::lock_guard<std::mutex> lock(frames.mutex);
  Frame& frame = frames.newest;
  if (capture.changed.newSize) {
    frame.argb = capture.argb;
    frame.width = capture.width;
    frame.height = capture.height;
    frame.changed = capture.changed;
  } else {
    for (size_t row = 0; row < frame.changed.flags.size(); ++row) {
      if (!capture.changed.flags[row]) continue;
      std::memcpy(frame.argb.data() + row * width, capture.argb.data() + row * width, width * sizeof(uint32_t));
      frame.changed.flags[row] = 1;
    }
  }
  ++frame.serial;
}

static void ServiceLoop() {
  ScreenCapture capture;  // the screen as last captured, kept between captures
  Clock::time_point next = schedule.origin + TICK_PERIOD - SERVICE_LEAD;
  std::this_thread::sleep_until(next);
  while (!schedule.serviceStop.load()) {
    bool drawnAtTick = Clock::now() + SERVICE_LEAD >= Clock::time_point(Clock::duration(schedule.redrawHeldUntil.load()));
    if (drawnAtTick && gfx_capture(capture)) TakeFrame(capture);
    next = NextSlot(next, TICK_PERIOD, TICK_PERIOD - SERVICE_LEAD);
    std::this_thread::sleep_until(next);
  }
}

// ---- Game thread ----

static void GameMain(const std::function<int()>& gameRoot) {
  int code = gameRoot();
  std::lock_guard<std::mutex> lock(gameEnd.mutex);
  gameEnd.result = {true, code};
  gameEnd.cv.notify_all();
}

static bool GameEnded() {
  std::lock_guard<std::mutex> lock(gameEnd.mutex);
  return gameEnd.result.done;
}

// ---- Error dialog ----

// Runs on the game thread: shows the dialog and holds until it is answered.
static bool ShowDialog(bool critical, int number, const std::string& where, const std::string& text) {
  // The main thread draws the dialog, so it can never wait for an answer.
  std::unique_lock<std::mutex> lock(dialog.mutex);
  if (std::this_thread::get_id() == dialog.mainThread) return false;
  DialogState& shown = dialog.state;
  if (shown.refused) return false;
  shown.open = true;
  shown.critical = critical;
  shown.title = std::string(critical ? "Critical Error #" : "Unhandled Error #") + std::to_string(number);
  shown.where = where;
  shown.text = text;
  shown.answer = -1;
  ++shown.serial;
  dialog.cv.wait(lock, [&] { return shown.answer >= 0 || shown.refused; });
  bool goOn = shown.answer == 1 && !critical;
  shown.open = false;
  ++shown.serial;
  return goOn;
}

static bool AskDialog(const ErrorRecord& error) {
  return ShowDialog(false, error.number, error.where, error.text);
}

// Out of memory: the dialog with OK only; the caller then ends the program.
static void ShowCriticalDialog(int number) { ShowDialog(true, number, "", err_text(number)); }

static void AnswerDialog(bool yes) {
  std::lock_guard<std::mutex> lock(dialog.mutex);
  if (!dialog.state.open || dialog.state.answer >= 0) return;
  dialog.state.answer = yes ? 1 : 0;
  dialog.cv.notify_all();
}

static bool DialogOpen() {
  std::lock_guard<std::mutex> lock(dialog.mutex);
  return dialog.state.open && dialog.state.answer < 0;
}

// The window is going away: an open dialog and every later one answer No.
static void RefuseDialogs() {
  std::lock_guard<std::mutex> lock(dialog.mutex);
  dialog.state.refused = true;
  dialog.cv.notify_all();
}

static void DrawText(int x, int baseline, const std::string& text) {
  glRasterPos2i(x, baseline);
  glutBitmapString(GLUT_BITMAP_HELVETICA_18, reinterpret_cast<const unsigned char*>(text.c_str()));
}

static int TextWidth(const std::string& text) {
  return glutBitmapLength(GLUT_BITMAP_HELVETICA_18, reinterpret_cast<const unsigned char*>(text.c_str()));
}

static void SetColour(uint32_t rgb) {
  glColor3ub(GLubyte(rgb >> 16), GLubyte(rgb >> 8), GLubyte(rgb));
}

static void FillRect(const Rect& r, uint32_t rgb) {
  SetColour(rgb);
  glRecti(r.x, r.y, r.x + r.w, r.y + r.h);
}

static void DrawButton(const Rect& r, const std::string& label) {
  FillRect(r, DIALOG_BUTTON_EDGE);
  FillRect({r.x + 2, r.y + 2, r.w - 4, r.h - 4}, DIALOG_BUTTON_FACE);
  SetColour(DIALOG_TEXT);
  DrawText(r.x + (r.w - TextWidth(label)) / 2, r.y + r.h / 2 + 6, label);
}

// Drawn over the screen, centred, in window pixels.
static void DrawDialog() {
  DialogState shown;
  {
    std::lock_guard<std::mutex> lock(dialog.mutex);
    shown = dialog.state;
  }
  win.yesButton = {};
  win.noButton = {};
  if (!shown.open || shown.answer >= 0) return;

  std::vector<std::string> lines;
  if (!shown.where.empty()) lines.push_back("In: " + shown.where);
  lines.push_back(shown.text);
  lines.push_back("");
  lines.push_back(shown.critical ? "The program will end." : "Continue?");

  constexpr int LINE_HEIGHT = 26;
  constexpr int TITLE_HEIGHT = 34;
  constexpr int BUTTON_WIDTH = 110;
  constexpr int BUTTON_HEIGHT = 34;
  int width = std::max(440, TextWidth(shown.title) + 40);
  for (const std::string& line : lines) width = std::max(width, TextWidth(line) + 40);
  width = std::min(width, std::max(win.windowWidth - 20, 200));
  int height = TITLE_HEIGHT + 16 + LINE_HEIGHT * int(lines.size()) + 16 + BUTTON_HEIGHT + 16;
  Rect box{(win.windowWidth - width) / 2, std::max((win.windowHeight - height) / 2, 0), width, height};

  glDisable(GL_TEXTURE_2D);
  FillRect({box.x - 2, box.y - 2, box.w + 4, box.h + 4}, DIALOG_TEXT);
  FillRect(box, DIALOG_BODY);
  FillRect({box.x, box.y, box.w, TITLE_HEIGHT}, DIALOG_TITLE_BAR);
  SetColour(DIALOG_TITLE_TEXT);
  DrawText(box.x + 12, box.y + TITLE_HEIGHT - 10, shown.title);
  SetColour(DIALOG_TEXT);
  int baseline = box.y + TITLE_HEIGHT + 16 + 18;
  for (const std::string& line : lines) {
    DrawText(box.x + 20, baseline, line);
    baseline += LINE_HEIGHT;
  }
  int buttonTop = box.y + box.h - 16 - BUTTON_HEIGHT;
  if (shown.critical) {
    win.yesButton = {box.x + (box.w - BUTTON_WIDTH) / 2, buttonTop, BUTTON_WIDTH, BUTTON_HEIGHT};
    DrawButton(win.yesButton, "OK");
  } else {
    win.yesButton = {box.x + box.w / 2 - BUTTON_WIDTH - 10, buttonTop, BUTTON_WIDTH, BUTTON_HEIGHT};
    win.noButton = {box.x + box.w / 2 + 10, buttonTop, BUTTON_WIDTH, BUTTON_HEIGHT};
    DrawButton(win.yesButton, "Yes");
    DrawButton(win.noButton, "No");
  }
}

// A key while the dialog is open: Y or Enter for Yes, N or Escape for No.
// Every key goes to the dialog, none to the KeyRing.
static void DialogKey(unsigned char key) {
  if (key == 'y' || key == 'Y' || key == 13) AnswerDialog(true);
  else if (key == 'n' || key == 'N' || key == 27) AnswerDialog(false);
}

// ---- Drawing ----

// A run of changed rows of the screen picture, first to last (with the
// unchanged rows of small gaps between runs).
struct ChangedBand {
  int top = 0, bottom = 0;
};

// What an upload put into the texture.
enum class Upload {
  Nothing,  // no new frame
  Rows,     // the changed rows of a frame of the shown size, given as bands
  NewSize,  // a frame of another size, uploaded whole: every pixel must be drawn
};

// Uploads the rows of the newest frame that changed since the last upload,
// giving them as bands; a frame of a new size sizes the texture first.
static Upload UploadFrame(std::vector<ChangedBand>& bands) {
  bands.clear();
  std::lock_guard<std::mutex> lock(frames.mutex);
  Frame& frame = frames.newest;
  if (frame.serial == win.shownSerial || frame.width <= 0 || frame.height <= 0) return Upload::Nothing;
  win.shownSerial = frame.serial;
  Upload upload = Upload::Rows;
  glBindTexture(GL_TEXTURE_2D, win.texture);
  if (frame.changed.newSize) {
    frame.changed.newSize = false;
    int w = frame.width;
    int h = frame.height;
    if (!win.npotTextures) {
      w = 1;
      while (w < frame.width) w *= 2;
      h = 1;
      while (h < frame.height) h *= 2;
    }
    if (w != win.textureWidth || h != win.textureHeight) {
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
      win.textureWidth = w;
      win.textureHeight = h;
    }
    win.shownWidth = frame.width;
    win.shownHeight = frame.height;
    upload = Upload::NewSize;
  }
  // Each run of changed rows on its own; an ARGB word is exactly GL_BGRA with
  // the reversed packed type.
  for (int row = 0; row < frame.height;) {
    if (!frame.changed.flags[size_t(row)]) {
      ++row;
      continue;
    }
    int top = row;
    while (row < frame.height && frame.changed.flags[size_t(row)]) frame.changed.flags[size_t(row++)] = 0;
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, top, frame.width, row - top, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                    frame.argb.data() + size_t(top) * size_t(frame.width));
    if (!bands.empty() && top - bands.back().bottom <= BAND_MERGE_GAP) bands.back().bottom = row - 1;
    else bands.push_back({top, row - 1});
  }
  if (bands.size() > MAX_BANDS) bands = {{bands.front().top, bands.back().bottom}};
  return upload;
}

// The screen stretched over the whole window, whatever its shape, and the
// dialog over it; window pixels, y down.
static void DrawScreen() {
  glViewport(0, 0, win.windowWidth, win.windowHeight);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, win.windowWidth, win.windowHeight, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  if (win.shownWidth > 0) {
    float u = float(win.shownWidth) / float(win.textureWidth);
    float v = float(win.shownHeight) / float(win.textureHeight);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, win.texture);
    glColor3f(1, 1, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2i(0, 0);
    glTexCoord2f(u, 0);
    glVertex2i(win.windowWidth, 0);
    glTexCoord2f(u, v);
    glVertex2i(win.windowWidth, win.windowHeight);
    glTexCoord2f(0, v);
    glVertex2i(0, win.windowHeight);
    glEnd();
    glDisable(GL_TEXTURE_2D);
  } else {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  DrawDialog();
}

static void HoldNextRedraw(Clock::time_point start) {
  Clock::time_point end = Clock::now();
  schedule.redrawHeldUntil = (end + std::min<Clock::duration>(end - start, MAX_REDRAW_HOLD)).time_since_epoch().count();
}

// The window rows, first and one past the last, that show the screen rows of
// `band`: rounded outwards, and a row more each side for the filtering of a
// reduced screen, which blends a texel into its neighbours.
static void WindowRows(const ChangedBand& band, int& first, int& end) {
  long long height = win.shownHeight;
  first = int(std::max(0LL, (band.top * (long long)win.windowHeight) / height - 1));
  end = int(std::min<long long>(win.windowHeight, ((band.bottom + 1LL) * win.windowHeight + height - 1) / height + 1));
}

// Takes a new size of the window: the next redraw is the whole one.
static void NoteWindowSize(int width, int height) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  if (width == win.windowWidth && height == win.windowHeight) return;
  win.windowWidth = width;
  win.windowHeight = height;
  win.wholeRedrawWanted = true;
  win.sizeChanged = true;
}

// The window's size as the X server has it now, which may be ahead of the
// last size freeglut reported.
static void NoteServerWindowSize() {
  Window root;
  int x, y;
  unsigned width, height, border, depth;
  if (XGetGeometry(glXGetCurrentDisplay(), glXGetCurrentDrawable(), &root, &x, &y, &width, &height, &border, &depth))
    NoteWindowSize(int(width), int(height));
}

// Draws only the window rows that show `bands` and copies just them from the
// back buffer to the window. The dialog is drawn again inside them, so a band
// through it leaves it whole. The first drawing after a swap sizes the back
// buffer, at the window's size of some moment between the last look at it and
// the end of the flush: the size is looked at again after the flush, and when
// it changed in between, the buffer's size and contents are unknown and
// nothing is copied (the rows could reach past it); the next redraw is the
// whole one.
static void PresentBands(const std::vector<ChangedBand>& bands) {
  struct Rows {
    int first, end;
  };
  std::vector<Rows> rows;
  for (const ChangedBand& band : bands) {
    Rows r;
    WindowRows(band, r.first, r.end);
    if (!rows.empty() && r.first <= rows.back().end) rows.back().end = std::max(rows.back().end, r.end);
    else rows.push_back(r);
  }
  glEnable(GL_SCISSOR_TEST);
  for (const Rows& r : rows) {
    // GL counts rows from the bottom of the window.
    glScissor(0, win.windowHeight - r.end, win.windowWidth, r.end - r.first);
    DrawScreen();
  }
  glDisable(GL_SCISSOR_TEST);
  if (win.backBuffer == BackBuffer::Swapped) {
    glFlush();
    NoteServerWindowSize();
    win.backBuffer = win.sizeChanged ? BackBuffer::Unknown : BackBuffer::Sized;
    if (win.sizeChanged) return;
  }
  Display* display = glXGetCurrentDisplay();
  GLXDrawable drawable = glXGetCurrentDrawable();
  for (const Rows& r : rows) win.copySubBuffer(display, drawable, 0, win.windowHeight - r.end, win.windowWidth, r.end - r.first);
  glFlush();
}

// Every pixel, then a buffer swap. A back buffer that partial redraws sized at
// the old size is presented once first after a change of the window's size,
// so that the drawing after that swap gets a buffer of the new size: without
// it the whole redraw would land in a buffer of the old size (the picture
// shifted and cut, the rest black) and the partial redraws after it would
// never mend that. That buffer holds the last whole picture with the rows
// redrawn since, so the swap shows what the window showed. A buffer whose
// contents are unknown is never presented; the redraw into it is followed by
// another whole one, in case it still had the old size.
static void DrawWhole() {
  if (win.sizeChanged && win.backBuffer == BackBuffer::Sized) glutSwapBuffers();
  const bool again = win.backBuffer == BackBuffer::Unknown;
  DrawScreen();
  glutSwapBuffers();
  win.backBuffer = BackBuffer::Swapped;
  win.wholeRedrawWanted = again;
  win.sizeChanged = false;
}

// The one place that chooses how to redraw, from what the upload of the
// newest frame reports: nothing for no new frame; the whole window when
// `whole` is asked (an exposure), after a change of the window's size (the
// X server is asked for it first: a redraw that finds it changed is the whole
// one), of the full-screen state or of the dialog, for a frame of a new size,
// or where the GL stack cannot present part of the window; else just the
// changed rows.
static void Redraw(bool whole) {
  Clock::time_point start = Clock::now();
  std::vector<ChangedBand> bands;
  Upload upload = UploadFrame(bands);
  bool rows = upload == Upload::Rows && !bands.empty();
  if (!whole && !win.wholeRedrawWanted && upload != Upload::NewSize && !rows) return;
  NoteServerWindowSize();
  if (whole || win.wholeRedrawWanted || upload == Upload::NewSize || !win.copySubBuffer) DrawWhole();
  else PresentBands(bands);
  HoldNextRedraw(start);
}

// freeglut calls this for exposures and after a change of size: it never
// relies on what the window showed before.
static void OnDisplay() { Redraw(true); }

static void OnReshape(int width, int height) { NoteWindowSize(width, height); }

// ---- Keys, mouse, close ----

static void OnKey(unsigned char key, int, int) {
  if (DialogOpen()) {
    DialogKey(key);
    return;
  }
  KeyEntry entry;
  if (window_key_from_char(key, entry)) kbd_push_key(entry.character, entry.scanCode);
}

static void OnSpecialKey(int key, int, int) {
  if (DialogOpen()) return;
  KeyEntry entry;
  if (window_key_from_special(key, entry)) kbd_push_key(entry.character, entry.scanCode);
}

static void OnMouse(int button, int state, int x, int y) {
  if (button != GLUT_LEFT_BUTTON || state != GLUT_UP) return;
  if (win.yesButton.contains(x, y)) AnswerDialog(true);
  else if (win.noButton.contains(x, y)) AnswerDialog(false);
}

// freeglut calls this for the window manager's close and also when it
// destroys the window on the way out; only the first ends the game.
static void OnClose() {
  win.leaving = true;  // the window is gone: no tick may touch it again
  RefuseDialogs();
  if (!GameEnded()) check_request_end();
}

// Pause and Ctrl+Pause from the second connection. With detectable auto
// repeat a held key sends one release at the end, so a press while the key is
// down is a repeat; releases without a press (focus changes) are ignored.
static void WatchPauseKey() {
  if (!win.watchDisplay) return;
  while (XPending(win.watchDisplay) > 0) {
    XEvent event;
    XNextEvent(win.watchDisplay, &event);
    if (event.type != KeyPress && event.type != KeyRelease) continue;
    KeySym sym = XLookupKeysym(&event.xkey, 0);
    if (sym != XK_Pause && sym != XK_Break) continue;
    if (event.type == KeyRelease) {
      win.pauseDown = false;
      continue;
    }
    if (win.pauseDown) continue;
    win.pauseDown = true;
    if (DialogOpen()) continue;
    if (sym == XK_Break || (event.xkey.state & ControlMask)) check_request_end();
    else check_request_pause();
  }
}

// ---- The frame tick ----

static void ApplyRequests() {
  std::string title = window_title();
  if (title != win.shownTitle) {
    glutSetWindowTitle(title.c_str());
    win.shownTitle = title;
  }
  bool full = window_fullscreen();
  if (full != win.shownFullScreen) {
    if (full) glutFullScreen();
    else glutLeaveFullScreen();
    win.shownFullScreen = full;
    win.wholeRedrawWanted = true;
  }
}

static void ScheduleTick();

// About every 16 ms: requests, Pause keys, and a redraw when anything changed
// (Redraw chooses how); an unchanged screen costs no drawing.
static void OnTick(int) {
  if (win.leaving || GameEnded()) {
    win.leaving = true;
    glutLeaveMainLoop();
    return;
  }
  ApplyRequests();
  WatchPauseKey();
  {
    std::lock_guard<std::mutex> lock(dialog.mutex);
    if (dialog.state.serial != win.shownDialogSerial) {
      win.shownDialogSerial = dialog.state.serial;
      win.wholeRedrawWanted = true;
    }
  }
  if (Clock::now() >= Clock::time_point(Clock::duration(schedule.redrawHeldUntil.load()))) Redraw(false);
  ScheduleTick();
}

// From a deadline, so the rate does not drift by the work of each tick; after
// a stall the schedule starts afresh instead of catching up in a burst.
static void ScheduleTick() {
  win.nextTick = NextSlot(win.nextTick, TICK_PERIOD, Clock::duration::zero());
  // Rounded up: a tick never comes before its deadline, and so never before
  // the capture that was meant for it.
  auto delay = std::chrono::ceil<std::chrono::milliseconds>(win.nextTick - Clock::now()).count();
  glutTimerFunc(static_cast<unsigned>(std::max<long long>(delay, 0)), OnTick, 0);
}

// ---- Requests ----

void window_set_title(const std::string& text) {
  std::lock_guard<std::mutex> lock(requests.mutex);
  requests.title = text;
}

std::string window_title() {
  std::lock_guard<std::mutex> lock(requests.mutex);
  return requests.title;
}

void window_set_fullscreen(bool on) { requests.fullscreen.store(on); }

bool window_fullscreen() { return requests.fullscreen.load(); }

void window_reset_requests() {
  window_set_title("");
  window_set_fullscreen(false);
}

// ---- Start and end ----

// Whether the space-separated `list` names `name` (not just a longer name
// that starts with it).
static bool HasExtension(const char* list, const std::string& name) {
  std::string names = std::string(" ") + list + " ";
  return names.find(" " + name + " ") != std::string::npos;
}

static void OpenWindow() {
  int argc = 1;
  char name[] = "quorl6";
  char* argv[] = {name, nullptr};
  glutInit(&argc, argv);
  glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_GLUTMAINLOOP_RETURNS);
  glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE);
  glutInitWindowSize(WINDOW_WIDTH, WINDOW_HEIGHT);
  glutInitWindowPosition(0, 0);
  win.shownTitle = window_title();
  glutCreateWindow(win.shownTitle.c_str());
  glewInit();
  win.npotTextures = GLEW_VERSION_2_0 || GLEW_ARB_texture_non_power_of_two;
  Display* glDisplay = glXGetCurrentDisplay();
  const char* glxExtensions = glDisplay ? glXQueryExtensionsString(glDisplay, DefaultScreen(glDisplay)) : nullptr;
  if (glxExtensions && HasExtension(glxExtensions, "GLX_MESA_copy_sub_buffer")) {
    win.copySubBuffer = reinterpret_cast<PFNGLXCOPYSUBBUFFERMESAPROC>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCopySubBufferMESA")));
  }

  glGenTextures(1, &win.texture);
  glBindTexture(GL_TEXTURE_2D, win.texture);
  // Whole pixels when the screen is enlarged, smoothed when it is reduced.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

  glutDisplayFunc(OnDisplay);
  glutReshapeFunc(OnReshape);
  glutKeyboardFunc(OnKey);
  glutSpecialFunc(OnSpecialKey);
  glutMouseFunc(OnMouse);
  glutCloseFunc(OnClose);

  // The GLX drawable of a freeglut window is its X window.
  win.watchedWindow = static_cast<Window>(glXGetCurrentDrawable());
  if (win.watchDisplay && win.watchedWindow) {
    XSelectInput(win.watchDisplay, win.watchedWindow, KeyPressMask | KeyReleaseMask);
    Bool supported = False;
    XkbSetDetectableAutoRepeat(win.watchDisplay, True, &supported);
    XFlush(win.watchDisplay);
  }
}

int display_window_run(const std::function<int()>& gameRoot) {
  ResetRun();
  // No XInitThreads: only this thread talks to the X server, and with it
  // freeglut's wait for events turns into a busy loop.
  // freeglut would print its own message and exit(1) without a display.
  win.watchDisplay = XOpenDisplay(nullptr);
  if (!win.watchDisplay) {
    std::fprintf(stderr, "%s\n", NO_DISPLAY_MESSAGE);
    return 1;
  }
  OpenWindow();
  err_set_dialog(AskDialog);
  err_set_critical_dialog(ShowCriticalDialog);

  schedule.origin = Clock::now();
  std::thread service(ServiceLoop);
  std::thread gameThread(GameMain, std::cref(gameRoot));

  win.nextTick = schedule.origin;
  ScheduleTick();
  glutMainLoop();
  win.leaving = true;

  // The window is gone or the game has ended. A game still running is told
  // to end (done by the close); give it a moment to reach a check point.
  RefuseDialogs();
  bool ended;
  {
    std::unique_lock<std::mutex> lock(gameEnd.mutex);
    ended = gameEnd.cv.wait_for(lock, CLOSE_GRACE, [] { return gameEnd.result.done; });
  }
  schedule.serviceStop = true;
  service.join();
  XCloseDisplay(win.watchDisplay);
  win.watchDisplay = nullptr;
  if (!ended) {
    // The game is inside a loop without check points: end the program here,
    // with the audio device closed, as a close must.
    snd_shutdown();
    std::fflush(nullptr);
    std::_Exit(0);
  }
  gameThread.join();
  err_set_dialog(nullptr);
  err_set_critical_dialog(nullptr);
  return gameEnd.result.exitCode;
}
