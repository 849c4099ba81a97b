// The wind of a turn: drawn from the generator and shown on the screen picture.
#pragma once

constexpr float WIND_DIVISOR = 5000;  // a shell's vx gains wind / 5000 every step

// Draws a new wind (magnitude, then sign: two random values) and prints it at
// row 55, column 116 of the current destination.
void SetWind();
