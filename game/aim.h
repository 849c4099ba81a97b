// The aiming input of a turn: typed angle and velocity, then the weapon from
// the digit keys confirmed with space (or the computer's aim).
#pragma once

// Leaves shot 1 at the firing tank, flying, with angle, velocity and weapon;
// shotCount 1; the tanks drawn on screenImage.
void ReadAim();
