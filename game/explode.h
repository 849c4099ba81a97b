// Explosions: the blast radius of the fired weapon, the shield path, the
// dirt pile's mound and the crater with its ring flash.
#pragma once

constexpr float DIRT_PILE_RADIUS = 75;  // radius of a DIRT PILE's mound
constexpr int NUKE_PULSES = 5;          // yellow-then-red sweeps after a NUKE's flash

// What happens where a shell arrived; (x, y) is the blast centre in pixels.
// Reads shots[1].weapon and turnState, sets blastRadius.
void Explode(float x, float y);
