// Explosions. Explode sets blastRadius from the fired weapon and takes one of
// three paths, chosen by turnState at the moment of the call: a shell stopped
// by shield rings drains that shield; a DIRT PILE heaps a disc of ground and
// shows the mask until a key is pressed; any other shell cuts a crater into
// both terrain pictures, recomposes the screen and flashes rings on it.
#include "game/explode.h"

#include <cmath>
#include <cstdint>

#include "game/cues.h"
#include "game/loop.h"
#include "game/state.h"
#include "game/world.h"
#include "platform/gfx.h"
#include "platform/time.h"

namespace {

// Draws a disc on the current destination: the guide outline, a flood fill
// bounded by it, then the same outline in the fill colour so that no guide
// pixel is left. A centre outside the picture fills nothing.
void DrawDisc(float x, float y, float radius, uint32_t guide, uint32_t fill) {
  gfx_circle(x, y, radius, guide);
  gfx_paint(x, y, fill, guide);
  gfx_circle(x, y, radius, fill);
}

// A shell absorbed by a shield: the shield loses the blast radius (no lower
// bound) and the turn goes back to the shooter.
void AbsorbInShield(PlayerRecord& owner, float shooter) {
  owner.shield = static_cast<int32_t>(std::nearbyint(static_cast<double>(owner.shield) - blastRadius));
  PlaySound("EXPL", 0);
  turnState = shooter;
}

// ---- Mound ----

void HeapMound(float x, float y) {
  gfx_set_dest(composeImage);
  gfx_cls();
  blastRadius = 0;
  uint32_t red = gfx_rgb(255, 0, 0);
  uint32_t ground = gfx_rgb(terrainColours.keyRed, terrainColours.keyGreen, terrainColours.keyBlue);
  DrawDisc(x, y, DIRT_PILE_RADIUS, red, ground);
  // The existing terrain goes over the disc, then only what is opaque (the
  // terrain and the disc where it lay in air) goes back onto the layer.
  img_put(terrainLayer, composeImage);
  gfx_clear_color(gfx_rgb(0, 0, 0));
  img_put(composeImage, terrainLayer);

  gfx_set_dest(terrainMask);
  DrawDisc(x, y, DIRT_PILE_RADIUS, gfx_rgb(255, 0, 0),
           gfx_rgb(terrainColours.keyRed, terrainColours.keyGreen, terrainColours.keyBlue));

  gfx_set_dest(screenImage);
  gfx_screen(terrainMask);
  time_sleep();
  gfx_screen(screenImage);
}

// ---- Crater and flash ----

void BlastCrater(float x, float y, int16_t weapon) {
  gfx_set_dest(terrainMask);
  DrawDisc(x, y, blastRadius, gfx_rgb(255, 255, 255), gfx_rgb(0, 0, 0));
  gfx_set_dest(terrainLayer);
  DrawDisc(x, y, blastRadius, gfx_rgb(255, 255, 255), gfx_rgb(0, 0, 0));
  gfx_clear_color(gfx_rgb(0, 0, 0));

  ComposeScreen();

  gfx_set_dest(screenImage);
  uint32_t white = gfx_rgb(255, 255, 255);
  uint32_t darkRed = gfx_rgb(150, 0, 0);
  // A band of three white rings moves outward one pixel a step and leaves
  // dark red behind it.
  float lastRing = blastRadius;
  for (float r = 3; r <= lastRing; r = r + 1) {
    gfx_circle(x, y, r, white);
    gfx_circle(x, y, r - 1, white);
    gfx_circle(x, y, r - 2, white);
    gfx_circle(x, y, r - 3, darkRed);
    BusyWait(DELAY_BLAST_RING);
  }

  if (weapon == WEAPON_NUKE) {
    uint32_t yellow = gfx_rgb(255, 255, 0);
    uint32_t red = gfx_rgb(255, 0, 0);
    for (int pulse = 1; pulse <= NUKE_PULSES; pulse = pulse + 1) {
      for (float r = 1; r <= lastRing; r = r + 1) {
        gfx_circle(x, y, r, yellow);
        BusyWait(DELAY_NUKE_PULSE);
      }
      for (float r = 1; r <= lastRing; r = r + 1) {
        gfx_circle(x, y, r, red);
        BusyWait(DELAY_NUKE_PULSE);
      }
    }
  }

  PlaySound("EXPL", 0);
}

}  // namespace

void Explode(float x, float y) {
  int16_t w = shots[1].weapon;

  // Four independent tests; any other weapon keeps the last radius.
  if (w == WEAPON_NORMAL_SHELL || w == WEAPON_CARPET_BOMB) blastRadius = 25;
  if (w == WEAPON_HEAVY_SHELL || w == WEAPON_HEAVY_CARPET_BOMB || w == WEAPON_MIRV) blastRadius = 35;
  if (w == WEAPON_BUNKER_BUSTER) blastRadius = 50;
  if (w == WEAPON_NUKE || w == WEAPON_TANK_BLAST) blastRadius = 100;

  if (turnState == PLAYER1_SHIELD_HIT) {
    AbsorbInShield(player1, TURN_PLAYER2);
  } else if (turnState == PLAYER2_SHIELD_HIT) {
    AbsorbInShield(player2, TURN_PLAYER1);
  } else if (w == WEAPON_DIRT_PILE) {
    HeapMound(x, y);
  } else {
    BlastCrater(x, y, w);
  }
}
