// Stand-in body until this area is built.
#include "game/shell.h"
void StepShell(int) {}
