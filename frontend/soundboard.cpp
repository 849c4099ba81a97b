// Stand-in until the sound-test console lands: leaves as "QUIT" would.
#include "frontend/soundboard.h"

void RunSoundboard(std::string& engineMode) { engineMode = "NORMAL"; }
