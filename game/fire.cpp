// Stand-in body until this area is built.
#include "game/fire.h"
void FireShot() {}
