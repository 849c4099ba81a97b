// The computer opponent: the test on player 2's name and the launch velocity
// it keeps and corrects for each of the seven winds.
#pragma once
#include <string>

constexpr float COMPUTER_ANGLE = 55;           // the computer always fires at this angle
constexpr float COMPUTER_START_VELOCITY = 30;  // every bucket's velocity after "INIT"
constexpr int WIND_BUCKET_COUNT = 7;           // winds -30 to 30, buckets 1 to 7

// True when player 2's name begins with "COMPUTER" in any mix of cases.
bool IsComputerPlayer();
// "INIT" fills the memory, "FIRE" aims shot 1, "OFFSCREEN" takes 5 off the
// current wind's velocity; any other text corrects it by where shot 1 landed.
void UpdateComputerAim(const std::string& mode);
