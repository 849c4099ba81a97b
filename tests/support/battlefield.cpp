// Battlefield fixture for game-routine tests.
#include "tests/support/battlefield.h"

#include "game/state.h"
#include "game/world.h"
#include "platform/picture.h"
#include "platform/sys.h"
#include "platform/time.h"

void MakeBattlefield() {
  sys_reset();
  // A missing sound file's beep holds the caller; on the virtual clock that
  // costs no real time.
  time_use_virtual(true);
  ResetState();
  InitWorld();
}

int64_t PixelAt(PictureHandle picture, int x, int y) {
  Picture* p = gfx_picture(picture);
  if (p == nullptr || x < 0 || y < 0 || x >= p->width || y >= p->height) return -1;
  return p->pixels[static_cast<size_t>(y) * p->width + x];
}

void SetPixel(PictureHandle picture, int x, int y, uint32_t colour) {
  Picture* p = gfx_picture(picture);
  if (p == nullptr || x < 0 || y < 0 || x >= p->width || y >= p->height) return;
  p->pixels[static_cast<size_t>(y) * p->width + x] = colour;
}

void FillRect(PictureHandle picture, int x1, int y1, int x2, int y2, uint32_t colour) {
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) SetPixel(picture, x, y, colour);
}
