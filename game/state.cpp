// The shared variables of the game, defined once, and the reset that puts
// them back to zero at the top of every game.
#include "game/state.h"

#include <cstring>

#include "platform/file.h"
#include "platform/gfx.h"

float computerVelocities[8];
float loopsPerSecond;
float roundCount;
float roundNumber;
std::string engineLabel;
PlayerRecord player1;
PlayerRecord player2;
float gravity;
float bonusFactor;
float screenWidth;
float screenHeight;
TerrainColours terrainColours;
int32_t skyLayer;
int32_t terrainLayer;
int32_t composeImage;
int32_t terrainMask;
int32_t screenImage;
int32_t shieldLayer;
float wind;
ShotRecord shots[5];
float blastRadius;
float shotCount;
float turnState;
float matchOver;
float terrainTop;
int16_t weaponStock1[10];
int16_t weaponStock2[10];
int32_t musicHandle;
int32_t effectHandle;
float mirvActive;
float debugMode;

void ResetState() {
  // Numbers, texts, records and arrays back to zero (a name becomes ten zero bytes).
  std::memset(computerVelocities, 0, sizeof computerVelocities);
  loopsPerSecond = 0;
  roundCount = 0;
  roundNumber = 0;
  engineLabel.clear();
  std::memset(&player1, 0, sizeof player1);
  std::memset(&player2, 0, sizeof player2);
  gravity = 0;
  bonusFactor = 0;
  screenWidth = 0;
  screenHeight = 0;
  std::memset(&terrainColours, 0, sizeof terrainColours);
  skyLayer = 0;
  terrainLayer = 0;
  composeImage = 0;
  terrainMask = 0;
  screenImage = 0;
  shieldLayer = 0;
  wind = 0;
  std::memset(shots, 0, sizeof shots);
  blastRadius = 0;
  shotCount = 0;
  turnState = 0;
  matchOver = 0;
  terrainTop = 0;
  std::memset(weaponStock1, 0, sizeof weaponStock1);
  std::memset(weaponStock2, 0, sizeof weaponStock2);
  // Sounds are left playing; only the handles are forgotten.
  musicHandle = 0;
  effectHandle = 0;
  mirvActive = 0;
  debugMode = 0;

  // Safety net: the game holds no file open here.
  file_close();
  // The five battlefield pictures of the last game and anything else left,
  // but not the picture that is the screen right now.
  img_free_offscreen();
}
