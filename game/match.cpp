// Stand-in body until this area is built.
#include "game/match.h"
void PlayMatch() {}
void AwardMoney(const std::string&) {}
