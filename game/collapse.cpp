// Stand-in until the terrain collapse lands.
#include "game/collapse.h"
void CollapseTerrain() {}
