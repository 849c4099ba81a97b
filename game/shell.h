// One flight step of a shell: wait, wind and gravity, the MIRV split, the
// ground, near-miss and shield-ring tests, the shell's box and the side edges.
#pragma once
#include <cstdint>

constexpr uint32_t SHELL_COLOUR = 0xFFFF9B37u;   // (255, 155, 55), opaque

constexpr float MIRV_SPREAD = 0.5f;           // split shell k gets vx + k x 0.5
constexpr float NEAR_MISS_HALF_WIDTH = 5;     // near-miss box around the target's x
constexpr float NEAR_MISS_HEIGHT = 30;        // near-miss box above the target's y
constexpr float OFFSCREEN_MARGIN = 2;         // a shell past a side edge by this stops

// Moves shell n (1 to 4) by one step if it is flying.
void StepShell(int n);
