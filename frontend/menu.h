// The title menu with its options screen.
#pragma once

// The title menu: returns only after START, with the settings file written
// and the title music still looping in musicHandle.
void RunMainMenu();
// Draws the title band, the engine label and the key help.
void DrawMenuHeader();
// One step of the title dot, at the end of every pass of the menu's key loops.
void AnimateTitleDot();
