// Stand-in until explosions land.
#include "game/explode.h"
void Explode(float, float) {}
