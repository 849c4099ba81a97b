// Stand-in until the game loop lands.
#include "game/loop.h"
#include "platform/sys.h"
void RunGame() { sys_stop_program_thread(); }
