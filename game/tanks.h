// The two tanks: random placing at a round's start, settling on the ground
// with the fall test, and drawing.
#pragma once

// Gives both tanks a random x and settles them (two random values).
void PlaceTanks();
// Sets each tank's y from the ground below it (probing the current source)
// and sets turnState to 4 or 3 when a tank fell further than its fallLimit.
void SettleTanks();
// Draws both tanks on screenImage (the menu page while it is 0) and leaves
// screenImage as the destination.
void DrawTanks();
