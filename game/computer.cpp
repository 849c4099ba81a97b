// Stand-in body until this area is built.
#include "game/computer.h"
bool IsComputerPlayer() { return false; }
void UpdateComputerAim(const std::string&) {}
