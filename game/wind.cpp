// Stand-in body until this area is built.
#include "game/wind.h"
void SetWind() {}
