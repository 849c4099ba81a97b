// Shield rings: rebuilds shieldLayer from both players' shields.
#pragma once

// Redraws the rings around both tanks; leaves screenImage as the destination.
void DrawShields();
