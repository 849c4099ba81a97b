// The dirt melter: clears a square of ground beside the firing tank.
#pragma once

constexpr float MELT_BOX_SIZE = 100;  // offset of the square's far corner

// `who` is the firing player (1 or 2); leaves screenImage as the destination.
void MeltDirt(float who);
