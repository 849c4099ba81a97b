// The game's one data model: every shared variable, the records and the
// constants that all routines of the game core and the front end work on.
// Everything here lives for the whole run and starts at zero; ResetState puts
// it all back to zero at the top of every game.
#pragma once
#include <cstdint>
#include <string>

#include "platform/fixed_text.h"

// ---- Records ----

// One player.
struct PlayerRecord {
  int32_t shield;       // shield strength; 0 or less = no shield
  FixedText<10> name;   // player's name, blank-padded to 10 characters
  double money;         // dollars, whole numbers in play
  int16_t red;          // red component of the tank colour (0-255)
  int16_t blue;         // blue component of the tank colour (0-255)
  int16_t green;        // green component of the tank colour; never set, so 0
  int16_t score;        // rounds won in the current match
  int16_t x;            // left edge of the tank's 11 x 11 box, pixels
  int16_t y;            // top edge of the tank's box, pixels, growing downward
  int16_t fallLimit;    // largest drop the tank survives in a round, pixels
  int16_t baseY;        // resting y at the first settling of a round; 0 = not taken
};

// One shell.
struct ShotRecord {
  double x;              // position, pixels
  double y;              // position, pixels, growing downward
  int16_t active;        // shot state: SHOT_IDLE, SHOT_FLYING, SHOT_HIT
  int16_t angle;         // launch angle, degrees
  int16_t velocity;      // launch power
  int16_t weapon;        // weapon id
  double vy;             // vertical speed, pixels per step, positive downward
  double vx;             // horizontal speed, pixels per step, positive rightward
  uint32_t underColour;  // screenImage pixel under the shell (ARGB), put back on moving
};

// The components of keyColour.
struct TerrainColours {
  uint8_t spare[6];  // six bytes no routine reads or writes
  int16_t keyRed;    // red component of keyColour (0)
  int16_t keyGreen;  // green component of keyColour (80)
  int16_t keyBlue;   // blue component of keyColour (0)
};

// ---- Constants ----

// Ground on terrainMask and the top band of terrainLayer: (0, 80, 0) opaque.
constexpr uint32_t keyColour = 0xFF005000u;

// Weapon ids: ShotRecord.weapon and the indexes of the stock arrays.
constexpr int16_t WEAPON_NORMAL_SHELL = 0;
constexpr int16_t WEAPON_HEAVY_SHELL = 1;
constexpr int16_t WEAPON_BUNKER_BUSTER = 2;
constexpr int16_t WEAPON_CARPET_BOMB = 3;
constexpr int16_t WEAPON_HEAVY_CARPET_BOMB = 4;
constexpr int16_t WEAPON_NUKE = 5;
constexpr int16_t WEAPON_DIRT_PILE = 6;
constexpr int16_t WEAPON_MIRV = 7;
constexpr int16_t WEAPON_DIRT_MELTER = 8;
constexpr int16_t WEAPON_SHIELD = 9;
constexpr int16_t WEAPON_TANK_BLAST = 99;  // the blast at a destroyed tank
constexpr int WEAPON_COUNT = 10;           // ids 0 to 9

// Display names of the weapon ids 0 to 9 (aiming line and shop offers).
struct WeaponEntry {
  const char* name;
};
constexpr WeaponEntry WEAPON_TABLE[WEAPON_COUNT] = {
    {"NORMAL SHELL"}, {"HEAVY SHELL"},       {"BUNKER BUSTER"}, {"CARPET BOMB"},
    {"HEAVY CARPET BOMB"}, {"NUKE"},         {"DIRT PILE"},     {"MIRV"},
    {"DIRT MELTER"},  {"SHIELD"},
};

// turnState values: whose turn it is, or how the round ended.
constexpr float TURN_PLAYER1 = 1;
constexpr float TURN_PLAYER2 = 2;
constexpr float PLAYER2_DESTROYED = 3;   // player 1 wins the round
constexpr float PLAYER1_DESTROYED = 4;   // player 2 wins the round
constexpr float PLAYER1_SHIELD_HIT = 5;  // player 2's shell met player 1's rings
constexpr float PLAYER2_SHIELD_HIT = 6;  // player 1's shell met player 2's rings

// Shot states (ShotRecord.active).
constexpr int16_t SHOT_IDLE = 0;
constexpr int16_t SHOT_FLYING = 1;
constexpr int16_t SHOT_HIT = 2;

// BusyWait divisors of the game's animation delays.
constexpr float DELAY_SHELL_STEP = 4;    // each flight step of a shell
constexpr float DELAY_MIRV_STEP = 12;    // each flight step while MIRV children fly
constexpr float DELAY_BLAST_RING = 20;   // each ring step of a blast's flash
constexpr float DELAY_NUKE_PULSE = 25;   // each ring of a NUKE's extra pulses
constexpr float DELAY_TITLE_DOT = 50;    // each pixel step of the title-screen dot
constexpr float DELAY_DIVISORS[5] = {DELAY_SHELL_STEP, DELAY_MIRV_STEP, DELAY_BLAST_RING,
                                     DELAY_NUKE_PULSE, DELAY_TITLE_DOT};

// ---- Shared variables ----
// In their order of allocation. ResetState zeroes all of them at the top of
// every game; the comments say what sets them again and when.

// Every game: loaded by the start-up; the computer's memory every match.
extern float computerVelocities[8];  // computer's launch velocity per wind bucket (1-7)
extern float loopsPerSecond;         // first-run counting loop passes in one second
extern float roundCount;             // rounds per match
// Every match and round: the round counter; the label and the players
// (names and money from the start-up, positions and scores every round).
extern float roundNumber;            // current round, from 1
extern std::string engineLabel;      // line 2 of the engine-mode file
extern PlayerRecord player1;         // starts left, opens every round
extern PlayerRecord player2;         // starts right; the computer when named so
// Every game: world constants set by InitWorld.
extern float gravity;                // added to a shell's vy per step
extern float bonusFactor;            // factor of the round winner's bonus
extern float screenWidth;            // battlefield picture width, pixels
extern float screenHeight;           // battlefield picture height, pixels
extern TerrainColours terrainColours;  // components of keyColour
// Every game: pictures made by InitWorld; the next reset frees them.
extern int32_t skyLayer;             // sky layer
extern int32_t terrainLayer;         // visible terrain layer
extern int32_t composeImage;         // picture on which the layers are stacked
extern int32_t terrainMask;          // collision picture: keyColour = ground
extern int32_t screenImage;          // picture shown as the screen; 0 until built
extern int32_t shieldLayer;          // layer with the shield rings
// Every turn: wind, shells, blast and turn state (terrainTop every stage).
extern float wind;                   // wind of the current turn
extern ShotRecord shots[5];          // 1 = fired shell, 2-4 = split children; 0 unused
extern float blastRadius;            // radius of the latest explosion, pixels
extern float shotCount;              // shells whose impacts the collapse settles
extern float turnState;              // whose turn it is, or how the round ended
extern float matchOver;              // 1 when the match is to end
extern float terrainTop;             // smallest surface y of the stage minus 1
// Every game: stocks, bought in the shop between rounds.
extern int16_t weaponStock1[10];     // player 1's stock per weapon id; 0 unused
extern int16_t weaponStock2[10];     // player 2's stock per weapon id; 0 unused
// Sounds: the reset forgets the handles and stops nothing; the MIRV flag
// every shot; the developer switch every game.
extern int32_t musicHandle;          // the one music track
extern int32_t effectHandle;         // the sound effect being started
extern float mirvActive;             // 1 while MIRV children fly
extern float debugMode;              // developer switch, always 0

// ---- Reset ----

// Puts every shared variable back to zero, closes every file and frees every
// picture except the current screen; touches no sound.
void ResetState();
