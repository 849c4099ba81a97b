// Random numbers, the window title and full-screen request, ending the
// program, and the game thread: its start (sys_run) and its root. The check
// point that every game-facing operation passes first is in check.cpp.
#include "platform/sys.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/display/display.h"
#include "platform/err.h"
#include "platform/file.h"
#include "platform/gfx.h"
#include "platform/kbd.h"
#include "platform/picture.h"
#include "platform/snd.h"
#include "platform/time.h"
#include "platform/txt.h"

namespace {

// ---- Random numbers ----

// The generator starts from state 0 in every run; the game seeds it from the
// clock before it draws (sys_randomize keeps the low 8 bits of this state).
constexpr uint32_t RND_START_STATE = 0;
constexpr uint32_t RND_MULTIPLIER = 16598013;
constexpr uint32_t RND_INCREMENT = 12820163;
constexpr uint32_t RND_MASK = 0xFFFFFF;
std::atomic<uint32_t> rndState{RND_START_STATE};

// ---- Ending ----

// How often sys_end looks for its key.
constexpr double END_POLL_MS = 100.0;

}  // namespace

// ---- Random numbers ----

float sys_rnd() {
  check_point();
  uint32_t state = uint32_t((uint64_t(rndState.load()) * RND_MULTIPLIER + RND_INCREMENT) & RND_MASK);
  rndState.store(state);
  return float(state) / 16777216.0f;
}

void sys_randomize(double seed) {
  check_point();
  uint64_t bits;
  std::memcpy(&bits, &seed, sizeof bits);
  uint32_t h = uint32_t(bits >> 32);
  uint32_t t = h ^ (h >> 16);
  rndState.store(((t & 0xFFFF) << 8) | (rndState.load() & 0xFF));
}

uint32_t sys_rnd_state() { return rndState.load(); }
void sys_set_rnd_state(uint32_t state) { rndState.store(state & RND_MASK); }

// ---- Window ----

void sys_title(const std::string& text) {
  check_point();
  display_set_title(text);
}

std::string sys_window_title() { return display_title(); }

void sys_fullscreen(bool on) {
  check_point();
  display_set_fullscreen(on);
}

bool sys_fullscreen_wanted() { return display_fullscreen(); }

std::string sys_position() { return display_position(); }

// ---- Ending ----

void sys_stop_program_thread() {
  // The game's own end: the files it left open are complete and closed as
  // they are. An end from outside (window, Break) drops them instead, in
  // game_thread.
  file_close(-1);
  throw ProgramEnd{0};
}

void sys_end() {
  check_point();
  file_close(-1);
  // The bottom row of the visible page becomes a one-row text region, and the
  // prompt is printed there in that page's colours.
  PictureHandle previousDest = gfx_dest();
  gfx_set_dest(gfx_screen_handle());
  if (Picture* page = gfx_picture(gfx_screen_handle()); page && page->rows() > 0) {
    page->text.regionTop = page->text.regionBottom = page->rows();
    page->text.row = page->rows();
    page->text.column = 1;
    page->text.lineEndPending = false;
  }
  txt_print("", true);
  txt_print("Press any key to continue", false);
  gfx_set_dest(previousDest);
  kbd_clear();
  while (kbd_inkey().empty()) time_wait_ms(END_POLL_MS);
  sys_stop_program_thread();
}

// ---- The game thread ----

// The root of the game thread, which the display starts: runs the game,
// catches ProgramEnd, closes every file; returns the exit code. An output
// file still open there was cut short (window closed, Break) and is dropped
// (file_abandon).
static int game_thread(const std::function<void()>& game) {
  int code = 0;
  try {
    game();
  } catch (const ProgramEnd& end) {
    code = end.exitCode;
  } catch (const std::bad_alloc&) {
    err_critical(ERR_OUT_OF_MEMORY);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quorl6: the game stopped on an exception: %s\n", e.what());
    code = 1;
  } catch (...) {
    std::fprintf(stderr, "quorl6: the game stopped on an exception\n");
    code = 1;
  }
  file_abandon();
  return code;
}

int sys_run(const std::function<void()>& game, const RunOptions& options) {
  file_ignore_size_signal();
  check_reset();
  snd_start(options.sound);
  if (options.headless && options.virtualClock) time_use_virtual(true, options.clockStart);
  int code = display_run([&game] { return game_thread(game); }, options);
  snd_shutdown();
  return code;
}

void sys_reset() {
  err_reset();
  kbd_reset();
  file_close(-1);
  time_use_virtual(false);
  time_set_limit(0);
  gfx_reset();
  display_reset();
  rndState.store(RND_START_STATE);
  check_reset();
}
