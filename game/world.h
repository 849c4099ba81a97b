// The world of one game: the clock seed, the world's constants, the six
// battlefield pictures, and the composition of the layers into the screen.
#pragma once

// Seeds the generator, sets gravity, bonus, field size and key colour,
// creates the six pictures and makes screenImage the (black) screen.
void InitWorld();
// Sky, shield rings and terrain stacked on composeImage, then copied whole
// onto screenImage. Changes neither destination nor source.
void ComposeScreen();
