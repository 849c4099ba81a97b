// One flight step of a shell. The shell is a 2 x 2 box over the composed
// screen picture: each step puts back the one colour saved from under the
// old box, saves the colour under the new position and draws the box there,
// so the screen is never recomposed while shells fly.
#include "game/shell.h"

#include <cstdint>

#include "game/computer.h"
#include "game/cues.h"
#include "game/loop.h"
#include "game/shields.h"
#include "game/state.h"
#include "game/wind.h"
#include "platform/gfx.h"

// The 2 x 2 box of a shell at (x, y) in a colour, on the current destination.
static void DrawShellBox(float x, float y, uint32_t colour) {
  gfx_line(x, y, x + 1, y + 1, colour, LINE_FILLED_BOX);
}

// True when the pixel at (x, y) is `ring` both where it shows, on
// screenImage, and on shieldLayer; leaves screenImage as the source.
static bool RingAt(float x, float y, uint32_t ring) {
  const int64_t shown = gfx_point(x, y);
  gfx_set_source(shieldLayer);
  const int64_t layer = gfx_point(x, y);
  gfx_set_source(screenImage);
  return shown == static_cast<int64_t>(ring) && layer == static_cast<int64_t>(ring);
}

// The strict near-miss box: the 5 pixels left of the tank's left edge and its
// left half, over the 30 rows above its top edge.
static bool InNearMissBox(const PlayerRecord& target, double x, double y) {
  return target.x - NEAR_MISS_HALF_WIDTH < x && x < target.x + NEAR_MISS_HALF_WIDTH &&
         target.y - NEAR_MISS_HEIGHT < y && y < target.y;
}

// Splits a MIRV into shots 2 to 4 at shell 1's new position, spread toward +x.
static void SplitMirv() {
  mirvActive = 1;
  shotCount = 4;
  PlaySound("MIRV", 0);
  for (int k = 2; k <= 4; k++) {
    ShotRecord& child = shots[k];
    child.x = shots[1].x;
    child.y = shots[1].y;
    child.velocity = shots[1].velocity;
    child.angle = shots[1].angle;
    child.underColour = shots[1].underColour;
    child.weapon = WEAPON_HEAVY_SHELL;
    child.active = SHOT_FLYING;
    child.vx = shots[1].vx + k * static_cast<double>(MIRV_SPREAD);
    child.vy = shots[1].vy;
  }
  shots[1].weapon = WEAPON_HEAVY_SHELL;
}

void StepShell(int n) {
  ShotRecord& shot = shots[n];
  if (shot.active != SHOT_FLYING) return;
  BusyWait(mirvActive == 1 ? DELAY_MIRV_STEP : DELAY_SHELL_STEP);

  const float oldX = static_cast<float>(shot.x);
  const float oldY = static_cast<float>(shot.y);
  shot.vx = static_cast<double>(static_cast<long double>(shot.vx) + static_cast<long double>(wind) / WIND_DIVISOR);
  shot.x = shot.x + shot.vx;
  shot.vy = static_cast<double>(static_cast<long double>(shot.vy) + gravity);
  shot.y = shot.y + shot.vy;

  // A MIRV splits on its first step that moves it down; that step ends here.
  if (shots[1].weapon == WEAPON_MIRV && static_cast<float>(shots[1].y) > oldY && mirvActive == 0) {
    SplitMirv();
    DrawShellBox(oldX, oldY, shot.underColour);
    return;
  }

  const float x = static_cast<float>(shot.x);
  const float y = static_cast<float>(shot.y);

  // Ground.
  gfx_set_source(terrainMask);
  const uint32_t ground = gfx_rgb(terrainColours.keyRed, terrainColours.keyGreen, terrainColours.keyBlue);
  if (gfx_point(x, y) == static_cast<int64_t>(ground)) {
    shot.active = SHOT_HIT;
    if (IsComputerPlayer() && turnState == 2) UpdateComputerAim("UPDATE");
  }
  gfx_set_source(screenImage);
  gfx_set_dest(screenImage);

  // Near miss over the target's tank.
  if (turnState == 1 && InNearMissBox(player2, shot.x, shot.y)) PlaySound("WHIZZ", 0);
  if (turnState == 2 && InNearMissBox(player1, shot.x, shot.y)) PlaySound("WHIZZ", 0);

  // The opponent's shield rings; the second test sees what the first set.
  if (turnState == 2 && RingAt(x, y, PLAYER1_RING_COLOUR)) {
    turnState = PLAYER1_SHIELD_HIT;
    shot.active = SHOT_HIT;
  }
  if (turnState == 1 && RingAt(x, y, PLAYER2_RING_COLOUR)) {
    turnState = PLAYER2_SHIELD_HIT;
    shot.active = SHOT_HIT;
  }

  // Put back the old box, save what is under the new one, draw it.
  DrawShellBox(oldX, oldY, shot.underColour);
  shot.underColour = static_cast<uint32_t>(gfx_point(x, y));
  DrawShellBox(x, y, SHELL_COLOUR);

  // Side edges; only the left one tells the computer, which fires leftward.
  if (shot.x > screenWidth + OFFSCREEN_MARGIN) shot.active = SHOT_IDLE;
  if (shot.x < -OFFSCREEN_MARGIN) {
    shot.active = SHOT_IDLE;
    if (IsComputerPlayer() && turnState == 2) UpdateComputerAim("OFFSCREEN");
  }
  // A shell below the bottom edge and still falling can never hit anything:
  // every read there is air and gravity only takes it further down. It ends
  // like a shell that left at a side, without a notice to the computer, so
  // no turn waits for ever on a shell that fell through a hole.
  if (shot.active == SHOT_FLYING && shot.y > screenHeight + OFFSCREEN_MARGIN && shot.vy > 0) {
    shot.active = SHOT_IDLE;
  }
}
