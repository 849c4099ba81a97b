// The exit screen with the credits.
#pragma once

// Shows the credits and ends the program; does not return.
[[noreturn]] void ShowExitScreen();
