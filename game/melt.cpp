// Stand-in until the dirt melter lands.
#include "game/melt.h"
void MeltDirt(float) {}
