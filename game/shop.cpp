// Stand-in until the shop lands.
#include "game/shop.h"
void RunShop(float) {}
