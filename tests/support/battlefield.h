// Test fixture for routines that draw on the battlefield: a fresh platform,
// the shared state reset, the six 1920 x 1080 pictures and the world's
// constants, and direct pixel access for building and checking pictures.
#pragma once
#include <cstdint>

#include "platform/gfx.h"

constexpr uint32_t TEST_GROUND = 0xFF005000u;  // keyColour on the mask
constexpr uint32_t TEST_OPAQUE_BLACK = 0xFF000000u;
constexpr uint32_t TEST_CLEAR = 0x00000000u;   // transparent black

// Resets platform and shared state, switches to the virtual clock, then
// builds the world: the six pictures, screenImage the black screen,
// destination and source.
void MakeBattlefield();
// A pixel of a picture; -1 outside it.
int64_t PixelAt(PictureHandle picture, int x, int y);
void SetPixel(PictureHandle picture, int x, int y, uint32_t colour);
// Fills the rectangle [x1, x2] x [y1, y2] (inclusive) of a picture.
void FillRect(PictureHandle picture, int x1, int y1, int x2, int y2, uint32_t colour);
