// Shield rings: rebuilds shieldLayer from both players' shields.
#pragma once
#include <cstdint>

// Ring colours; a shell is stopped only by the opponent's exact colour.
constexpr uint32_t PLAYER1_RING_COLOUR = 0xFFFFFFFFu;  // (255, 255, 255)
constexpr uint32_t PLAYER2_RING_COLOUR = 0xFFFEFEFFu;  // (254, 254, 255)
constexpr int SHIELD_RING_BASE = 30;        // ring k has radius 30 + k
constexpr int PLAYER1_EXTRA_RINGS = 2;      // player 1 shows two rings more than player 2

// Redraws the rings around both tanks; leaves screenImage as the destination.
void DrawShields();
