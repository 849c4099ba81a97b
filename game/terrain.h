// Stage generation (sky, dirt, a random surface walk, the ground fill and the
// topsoil band) and the ground probe of the tanks.
#pragma once

// Constants of the stage build.
constexpr float SURFACE_START_MIN = 100;        // smallest start height
constexpr double SURFACE_START_SPAN = 0.75;     // share of the height for the start
constexpr double SLOPE_NOISE = 0.25;            // per-column noise of the slope, +-
constexpr float SLOPE_NUDGE = 0.25f;            // size of every slope correction
constexpr double SLOPE_SOFT_LIMIT = 10;         // slope pulled back beyond random x 10
constexpr double SURFACE_TOP_FRACTION = 0.15;   // above this share of the height: turn down
constexpr double SURFACE_BOTTOM_FRACTION = 0.65;  // below this share: turn up
constexpr float TOPSOIL_DEPTH = 30;             // rows between the band's two lines
constexpr float GROUND_CLEARANCE = 7;           // FindGround answers ground row minus this

// Builds a new stage on the battlefield pictures and composes the screen.
// Takes exactly 5,764 random values; leaves terrainLayer as the destination
// and the source untouched.
void GenerateTerrain();
// The row for the top of a tank's box standing on the first ground pixel of
// column x at or below row y, read from the current source picture.
float FindGround(float x, float y);
