// Stand-in until the title menu lands: returns as START would.
#include "frontend/menu.h"

void RunMainMenu() {}
void DrawMenuHeader() {}
void AnimateTitleDot() {}
