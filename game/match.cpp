// The match: rounds on freshly generated stages that the players accept,
// turns that alternate from player 1, the round end with the destroyed
// tank's blast, and between rounds the winner's bonus and the shops. Also
// the two money rules and the match's music.
#include "game/match.h"

#include <cmath>

#include "game/aim.h"
#include "game/collapse.h"
#include "game/computer.h"
#include "game/cues.h"
#include "game/explode.h"
#include "game/fire.h"
#include "game/shields.h"
#include "game/shop.h"
#include "game/state.h"
#include "game/tanks.h"
#include "game/terrain.h"
#include "game/wind.h"
#include "game/world.h"
#include "platform/gfx.h"
#include "platform/kbd.h"
#include "platform/snd.h"
#include "platform/time.h"
#include "platform/txt.h"

constexpr int ROUND_END_WAIT_SECONDS = 3;

// ---- Money ----

void AwardMoney(const std::string& kind) {
  if (kind == "ROUND") {
    player1.money = player1.money + ROUND_PAY;
    player2.money = player2.money + ROUND_PAY;
  } else if (kind == "BONUS") {
    // The single factor is a little below 1.06, so $2000 becomes $2119.
    const double factor = bonusFactor;
    if (turnState == PLAYER2_DESTROYED) player1.money = std::floor(player1.money * factor);
    if (turnState == PLAYER1_DESTROYED) player2.money = std::floor(player2.money * factor);
  }
}

// ---- Round parts ----

// Upper-cases the letters a to z only.
static std::string UpperCase(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// New stages until the players answer Y; the keyboard is polled without a pause.
static void ChooseStage() {
  for (;;) {
    GenerateTerrain();
    gfx_set_dest(screenImage);
    txt_locate(1, 1);
    txt_print("USE THIS STAGE (Y/N)?", true);
    std::string key;
    while (key != "Y" && key != "N") key = UpperCase(kbd_inkey());
    if (key == "Y") return;
  }
}

static void StopMusic() {
  snd_stop(musicHandle);
  snd_close(musicHandle);
}

// One turn of the player in turnState, from the wind to the pay.
static void PlayTurn() {
  // A battle track that has played to its end gives way to the next one.
  if (snd_playing(musicHandle) == 0) {
    snd_close(musicHandle);
    PlayMusic("FIGHT");
  }
  SetWind();
  ReadAim();
  FireShot();
  if (shots[1].weapon != WEAPON_DIRT_PILE) CollapseTerrain();
  SettleTanks();
  if (debugMode == 1) time_sleep();
  DrawShields();
  ComposeScreen();
  DrawTanks();
  if (turnState == TURN_PLAYER1) {
    turnState = TURN_PLAYER2;
  } else if (turnState == TURN_PLAYER2) {
    turnState = TURN_PLAYER1;
  }
  // Also paid for the turn in which a tank fell.
  AwardMoney("ROUND");
}

// The destroyed tank's blast and the winner's point.
static void EndRound() {
  if (turnState == PLAYER2_DESTROYED) {
    shots[1].weapon = WEAPON_TANK_BLAST;
    Explode(player2.x, player2.y);
    player1.score = static_cast<int16_t>(player1.score + 1);
  } else if (turnState == PLAYER1_DESTROYED) {
    shots[1].weapon = WEAPON_TANK_BLAST;
    Explode(player1.x, player1.y);
    player2.score = static_cast<int16_t>(player2.score + 1);
  }
  roundNumber = roundNumber + 1;
  // Exact equality with the unrounded sum: a count that the rounds can never
  // meet (0, negative, a fraction) leaves the end to the shop's X.
  if (static_cast<long double>(roundNumber) == static_cast<long double>(roundCount) + 1) {
    matchOver = 1;
    StopMusic();
  }
  ComposeScreen();
  time_sleep(ROUND_END_WAIT_SECONDS);
}

// Bonus, shops and the clean-up before the next round.
static void BetweenRounds() {
  AwardMoney("BONUS");
  turnState = TURN_PLAYER1;
  player1.baseY = 0;
  player2.baseY = 0;
  StopMusic();
  PlayMusic("BUY");
  RunShop(1);
  if (!IsComputerPlayer() && matchOver == 0) RunShop(2);
  gfx_screen(screenImage);
  StopMusic();
  player1.shield = 0;
  player2.shield = 0;
  gfx_cls();
}

// ---- Match ----

void PlayMatch() {
  UpdateComputerAim("INIT");
  matchOver = 0;
  shotCount = 1;
  turnState = TURN_PLAYER1;
  roundNumber = 1;
  player1.score = 0;
  player2.score = 0;
  do {
    ChooseStage();
    ComposeScreen();
    PlaceTanks();
    DrawTanks();
    PlayMusic("FIGHT");
    player1.fallLimit = FALL_LIMIT;
    player2.fallLimit = FALL_LIMIT;
    while (turnState == TURN_PLAYER1 || turnState == TURN_PLAYER2) PlayTurn();
    EndRound();
    if (matchOver == 0) BetweenRounds();
  } while (matchOver != 1);
}
