// The freeglut + OpenGL window: event loop on the calling (main) thread,
// frames from the service thread, keys into the ring, full screen, Pause,
// Break, close, and the error dialog.
#pragma once
#include <functional>
#include <string>

// Runs the window until the game has ended or the window is closed, with
// the game thread's root `gameRoot` on a thread of its own. Returns its exit
// code, or 1 with one line on stderr when there is no display.
int display_window_run(const std::function<int()>& gameRoot);

// The title and full-screen requests (sys_title and sys_fullscreen, through
// the door), which the window applies at its next frame. They are kept here
// for any run, headless too, and outlast it.
void window_set_title(const std::string& text);
std::string window_title();
void window_set_fullscreen(bool on);
bool window_fullscreen();
// No title, no full screen (sys_reset).
void window_reset_requests();
