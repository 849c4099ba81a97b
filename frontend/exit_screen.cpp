// Stand-in until the exit screen lands: ends the program.
#include "frontend/exit_screen.h"

#include "platform/sys.h"

void ShowExitScreen() { sys_end(); }
