// The freeglut + OpenGL window: event loop on the calling (main) thread,
// frames from the service thread, keys into the ring, full screen, Pause,
// Break, close, and the error dialog.
#pragma once
#include <functional>

// Runs the window until the game has ended or the window is closed, with
// the game thread's root `gameRoot` on a thread of its own. Returns its exit
// code, or 1 with one line on stderr when there is no display.
int display_window_run(const std::function<int()>& gameRoot);
