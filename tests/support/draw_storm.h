// A known but busy sequence of drawing on the visible screen, for the tests
// that the display ends on the finished picture however the copies of the
// screen fall between the drawings.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

// Draws `operations` steps on the screen (a mode 12 page or a 32-bit picture
// that is the screen) as fast as it can: lines, boxes, circles, flood fills,
// text, a picture put stretched, line input with its echo (the keys are
// pushed first), clear-colour passes, scrolling and clears. The same seed
// draws the same steps; the last step is of a kind chosen by the seed, so
// every kind ends a sequence in turn. `afterEachStep`, when given, is called
// on the drawing thread after each step with the step's kind.
void DrawStorm(uint32_t seed, int operations, const std::function<void(int kind)>& afterEachStep = {});
