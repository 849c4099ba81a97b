// The display door: each call goes to the backend of the current run.
#include "platform/display/display.h"

#include <atomic>

#include "platform/display/headless.h"
#include "platform/display/window.h"

namespace {

enum class Backend { None, Window, Headless };
// Set before the game thread starts, read on it.
std::atomic<Backend> active{Backend::None};

}  // namespace

int display_run(const std::function<void()>& game, bool headless, const std::string& keyScript) {
  active.store(headless ? Backend::Headless : Backend::Window);
  return headless ? display_headless_run(game, keyScript) : display_window_run(game);
}

void display_input_point() {
  switch (active.load(std::memory_order_relaxed)) {
    case Backend::Headless: headless_input_point(); break;
    case Backend::Window:
    case Backend::None: break;  // keys come from the window's own thread
  }
}

void display_empty_poll() {
  switch (active.load(std::memory_order_relaxed)) {
    case Backend::Headless: headless_empty_poll(); break;
    case Backend::Window:
    case Backend::None: break;
  }
}

std::string display_position() {
  switch (active.load()) {
    case Backend::Window: return "in the window";
    case Backend::Headless:
    case Backend::None: break;
  }
  return headless_position();
}

void display_reset() {
  headless_reset();
  active.store(Backend::None);
}
