// The display door: each call goes to the backend of the current run. The
// title and full-screen requests are kept here, for whichever backend shows
// them.
#include "platform/display/display.h"

#include <atomic>
#include <mutex>

#include "platform/display/headless.h"
#include "platform/display/window.h"

namespace {

enum class Backend { None, Window, Headless };
// Set before the game thread starts, read on it.
std::atomic<Backend> active{Backend::None};

// Set on the game thread, read by the window's main thread.
std::mutex titleMutex;
std::string title;
std::atomic<bool> fullscreen{false};

}  // namespace

int display_run(const std::function<int()>& gameRoot, const DisplayOptions& options) {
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

void display_set_title(const std::string& text) {
  std::lock_guard<std::mutex> lock(titleMutex);
  title = text;
}

void display_set_fullscreen(bool on) { fullscreen.store(on); }

std::string display_title() {
  std::lock_guard<std::mutex> lock(titleMutex);
  return title;
}

bool display_fullscreen() { return fullscreen.load(); }

void display_reset() {
  headless_reset();
  active.store(Backend::None);
  fullscreen.store(false);
  std::lock_guard<std::mutex> lock(titleMutex);
  title.clear();
}
