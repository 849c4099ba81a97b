// The shop between rounds: one player's visit, buying weapon packs.
#pragma once

// One visit for player `who` (1 or 2); "X" sets matchOver, "0" leaves.
void RunShop(float who);
