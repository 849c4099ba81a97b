// Firing. SHIELD and DIRT MELTER act at once; every other weapon launches
// shell 1 with the integer launch split (no trigonometry), flies it and a
// MIRV's split shells step by step, explodes every shell that hit, and adds
// the three chain blasts of a carpet bomb.
#include "game/fire.h"

#include "game/cues.h"
#include "game/explode.h"
#include "game/melt.h"
#include "game/shell.h"
#include "game/state.h"

constexpr int CARPET_CHAIN_BLASTS = 3;

// Raises the shooter's shield to full strength (a refill, never a sum).
static void RaiseShield() {
  if (turnState == 1) {
    player1.shield = SHIELD_STRENGTH;
    PlaySound("SHIELD", 0);
  } else if (turnState == 2) {
    player2.shield = SHIELD_STRENGTH;
    PlaySound("SHIELD", 0);
  }
}

// The launch speed split linearly between the axes: |vx| + |vy| is
// 90 x velocity / 500 for angles 0 to 90. Player 2 fires toward -x.
static void Launch() {
  const int32_t angle = shots[1].angle;
  const int32_t velocity = shots[1].velocity;
  shots[1].vx = static_cast<double>(static_cast<long double>((90 - angle) * velocity) / LAUNCH_DIVISOR);
  shots[1].vy = static_cast<double>(-static_cast<long double>(angle * velocity) / LAUNCH_DIVISOR);
  if (turnState == 2) shots[1].vx = -shots[1].vx;
}

// Steps shell 1 and, while a MIRV's split shells fly, shells 2 to 4; a split
// shell is exploded in the pass in which it stopped. Shell 1 waits.
static void FlyShells() {
  do {
    StepShell(1);
    if (mirvActive == 1) {
      StepShell(2);
      StepShell(3);
      StepShell(4);
      for (int k = 2; k <= 4; k++) {
        if (shots[k].active == SHOT_HIT) {
          Explode(static_cast<float>(shots[k].x), static_cast<float>(shots[k].y));
          shots[k].active = SHOT_IDLE;
        }
      }
      if (shots[2].active == SHOT_IDLE && shots[3].active == SHOT_IDLE && shots[4].active == SHOT_IDLE) {
        mirvActive = 0;
      }
    }
  } while (shots[1].active == SHOT_FLYING || mirvActive != 0);
}

// Three more blasts one radius apart toward the enemy, at the impact height.
static void CarpetChain() {
  const double impactX = shots[1].x;
  for (int i = 0; i < CARPET_CHAIN_BLASTS; i++) {
    if (turnState == 1) shots[1].x = shots[1].x + blastRadius;
    if (turnState == 2) shots[1].x = shots[1].x - blastRadius;
    Explode(static_cast<float>(shots[1].x), static_cast<float>(shots[1].y));
  }
  shots[1].x = impactX;
}

void FireShot() {
  if (shots[1].weapon == WEAPON_SHIELD) {
    RaiseShield();
    return;
  }
  if (shots[1].weapon == WEAPON_DIRT_MELTER) {
    MeltDirt(turnState);
    return;
  }
  Launch();
  PlaySound("SHOOT", 0);
  FlyShells();
  if (shots[1].active != SHOT_HIT) return;  // left the field: no blast, no chain
  Explode(static_cast<float>(shots[1].x), static_cast<float>(shots[1].y));
  if (shots[1].weapon == WEAPON_CARPET_BOMB || shots[1].weapon == WEAPON_HEAVY_CARPET_BOMB) CarpetChain();
}
