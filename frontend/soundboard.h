// The sound-test console of the start-up.
#pragma once
#include <string>

// Plays effects by name until "END" (the program ends) or "QUIT" (returns
// with engineMode set to "NORMAL").
void RunSoundboard(std::string& engineMode);
