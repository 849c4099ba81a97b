// The dirt melter: clears a square of ground beside the firing tank.
#pragma once

// `who` is the firing player (1 or 2); leaves screenImage as the destination.
void MeltDirt(float who);
