// The display door: each call goes to the backend of the current run, the
// title and full-screen requests to the window, which keeps them.
#include "platform/display/display.h"

#include <atomic>

#include "platform/display/headless.h"
#include "platform/display/window.h"

namespace {

enum class Backend { None, Window, Headless };
// Set before the game thread starts, read on it.
std::atomic<Backend> active{Backend::None};

}  // namespace

int display_run(const std::function<int()>& gameRoot, const RunOptions& options) {
  active.store(options.headless ? Backend::Headless : Backend::Window);
  return options.headless ? display_headless_run(gameRoot, options) : display_window_run(gameRoot);
}

std::string display_position() {
  switch (active.load()) {
    case Backend::Window: return "in the window";
    case Backend::Headless:
    case Backend::None: break;
  }
  return headless_position();
}

// ---- Title and full screen ----

void display_set_title(const std::string& text) { window_set_title(text); }

void display_set_fullscreen(bool on) { window_set_fullscreen(on); }

std::string display_title() { return window_title(); }

bool display_fullscreen() { return window_fullscreen(); }

void display_reset() {
  headless_reset();
  window_reset_requests();
  active.store(Backend::None);
}
