// Firing: the shield and the dirt melter, the launch of shell 1, the flight
// loop with a MIRV's split shells, the explosions and the carpet chain.
#pragma once
#include <cstdint>

constexpr int32_t LAUNCH_DIVISOR = 500;   // launch speeds are angle x velocity / 500
constexpr int32_t SHIELD_STRENGTH = 100;  // a raised shield's strength

// Carries out the shot prepared in shots[1]; returns when every shell has
// stopped and every explosion is done, with turnState the shooter again.
void FireShot();
