// Stand-in until the shield rings land.
#include "game/shields.h"
void DrawShields() {}
