// The match: rounds on fresh stages, alternating turns, the round end with
// the destroyed tank's blast, the winner's bonus and the shops; the money rules.
#pragma once
#include <cstdint>
#include <string>

constexpr int16_t FALL_LIMIT = 10;  // fallLimit of both tanks, set at every round start
constexpr double ROUND_PAY = 100;   // dollars for each player after every turn

// Plays one whole match; returns with screenImage the screen and the
// destination, both scores final and no music playing.
void PlayMatch();
// "ROUND" pays both players, "BONUS" multiplies the round winner's money
// (told by turnState 3 or 4) by bonusFactor and floors it; other texts do nothing.
void AwardMoney(const std::string& kind);
