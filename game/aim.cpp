// Stand-in body until this area is built.
#include "game/aim.h"
void ReadAim() {}
