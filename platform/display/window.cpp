// Stand-in until the window lands: runs the game headless.
#include "platform/display/window.h"
#include "platform/display/headless.h"
int display_window_run(const std::function<void()>& game) { return display_headless_run(game, ""); }
