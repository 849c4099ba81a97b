// Terrain collapse. After a shot, every column of a window around each impact
// is scanned upward from just below the crater; a block of ground that sits
// above a gap of air is moved straight down onto the gap's lowest row, on
// terrainMask (ground) and terrainLayer (its colours, in order).
//
// Ground and air are told apart on terrainMask only: ground is exactly
// keyColour, everything else (and every point outside the picture) is air.
// A block's layer colours are read once the block has ended, which gives the
// same colours as reading them row by row: nothing in the column changes
// until the block is rewritten.
#include "game/collapse.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "game/state.h"
#include "platform/gfx.h"
#include "platform/picture.h"

namespace {

// ---- Working values of one call ----

// Scan states of one column.
constexpr int SCAN_SOLID = 0;  // no gap open; the rows below count as solid
constexpr int SCAN_GAP = 1;    // inside a gap of air
constexpr int SCAN_BLOCK = 2;  // inside a block of ground above the gap
constexpr int SCAN_DROP = 3;   // the block has ended at an air row (this row only)

constexpr float COLLAPSE_SIDE_MARGIN = 1;   // one column beyond the half-width
constexpr float COLLAPSE_DEPTH_MARGIN = 2;  // start just below the crater's lowest row
constexpr float CARPET_SHIFT = 1.5f;        // carpet window centre moves along the carpet
constexpr float CARPET_WIDEN = 2.5f;        // carpet half-width, in blast radii

// Rows of the battlefield pictures: a block holds at most this many pixels.
constexpr int COLUMN_ENTRIES = 1081;

struct Collapse {
  Picture* mask;        // terrainMask: ground and air
  Picture* layer;       // terrainLayer: the colours that fall
  uint32_t ground;      // keyColour built on the mask
  uint32_t black;       // opaque black built on the mask
  bool scanned;         // at least one row was classified
  bool rewritten;       // at least one block was moved
  uint32_t column[COLUMN_ENTRIES];  // block buffer: entries 1 to L, lowest pixel first
};

// ---- Pixel access ----
// The collapse is the hot path of a turn: it reads and writes the two
// off-screen terrain pictures directly, and leaves the platform's
// destination and source as the pixel-by-pixel drawing would.

uint32_t& PixelOf(Picture* p, long long x, long long y) {
  return p->pixels[static_cast<size_t>(y) * static_cast<size_t>(p->width) + static_cast<size_t>(x)];
}

bool IsGround(const Collapse& c, long long x, long long y) {
  if (y < 0 || y >= c.mask->height) return false;
  return PixelOf(c.mask, x, y) == c.ground;
}

// ---- Scan ----

// Moves the block that ended at row blockTop: its L pixels, lowest first,
// land from gapBottom upward, and every row above them up to and including
// blockTop becomes opaque black. Rows below the picture swallow the block's
// lowest pixels.
void RewriteColumn(Collapse& c, long long x, long long gapBottom, long long blockTop, int length) {
  // The block lies on the rows blockTop + 1 to blockTop + length.
  for (int f = 1; f <= length; f = f + 1) c.column[f] = PixelOf(c.layer, x, blockTop + length - f + 1);
  long long e = gapBottom;
  int f = 0;
  const long long bottomRow = c.mask->height - 1;
  if (e > bottomRow) {
    // Each row below the picture takes the next block pixel, if any is left.
    f = static_cast<int>(std::min<long long>(e - bottomRow, length));
    e = bottomRow;
  }
  // The block-top row is above the picture when terrainTop is; drawing there
  // is clipped.
  const long long lastRow = std::max(blockTop, 0LL);
  for (; e >= lastRow; e = e - 1) {
    if (f < length) {
      f = f + 1;
      PixelOf(c.mask, x, e) = c.ground;
      PixelOf(c.layer, x, e) = c.column[f] | 0xFF000000u;  // its colour, made opaque
    } else {
      PixelOf(c.mask, x, e) = c.black;
      PixelOf(c.layer, x, e) = c.black;
    }
  }
  c.rewritten = true;
}

// Scans one column from row startRow up to terrainTop by the state table.
void ScanColumn(Collapse& c, float cx, float startRow) {
  float cy = startRow;
  if (cy < terrainTop) return;
  c.scanned = true;
  // Columns outside the picture are all air: the scan never leaves the gap.
  long long x = std::llrint(cx);
  if (x < 0 || x >= c.mask->width) return;

  int state = SCAN_SOLID;
  int length = 0;  // L, the block buffer length
  long long gapBottom = 0;
  // Rows below the picture are air: the first of them opens the gap and the
  // others change nothing, so the scan goes on at the bottom row.
  const float bottomRow = static_cast<float>(c.mask->height - 1);
  if (cy > bottomRow) {
    state = SCAN_GAP;
    gapBottom = std::llrint(cy);
    cy = bottomRow;
  }

  for (; cy >= terrainTop; cy = cy - 1) {
    long long y = std::llrint(cy);
    bool ground = IsGround(c, x, y);
    if (state == SCAN_SOLID) {
      if (!ground) {
        gapBottom = y;
        state = SCAN_GAP;
      }
    } else if (state == SCAN_GAP) {
      if (ground) {
        state = SCAN_BLOCK;
        length = 1;
      }
    } else if (state == SCAN_BLOCK) {
      if (ground) {
        length = length + 1;
      } else {
        state = SCAN_DROP;
        RewriteColumn(c, x, gapBottom, y, length);
        length = 0;
        state = SCAN_SOLID;
      }
    }
  }
  // A scan that ends inside a block leaves the block where it is.
}

}  // namespace

void CollapseTerrain() {
  static Collapse c;  // the block buffer is large; keep it off the stack
  c.scanned = false;
  c.rewritten = false;

  gfx_set_dest(terrainMask);
  c.ground = gfx_rgb(terrainColours.keyRed, terrainColours.keyGreen, terrainColours.keyBlue);
  c.black = gfx_rgb(0, 0, 0);
  c.mask = gfx_picture(terrainMask);
  c.layer = gfx_picture(terrainLayer);

  for (int n = 1; static_cast<float>(n) <= shotCount && c.mask != nullptr && c.layer != nullptr; n = n + 1) {
    float X = static_cast<float>(std::floor(shots[n].x));
    float Y = static_cast<float>(std::floor(shots[n].y));
    float w = blastRadius;
    if (shots[1].weapon == WEAPON_CARPET_BOMB || shots[1].weapon == WEAPON_HEAVY_CARPET_BOMB) {
      if (turnState == TURN_PLAYER1) X = X + CARPET_SHIFT * blastRadius;
      if (turnState == TURN_PLAYER2) X = X - CARPET_SHIFT * blastRadius;
      w = CARPET_WIDEN * blastRadius;
    }
    float startRow = Y + blastRadius + COLLAPSE_DEPTH_MARGIN;
    float lastColumn = X + w + COLLAPSE_SIDE_MARGIN;
    for (float cx = X - w - COLLAPSE_SIDE_MARGIN; cx <= lastColumn; cx = cx + 1) {
      ScanColumn(c, cx, startRow);
    }
  }

  // Where the pixel-by-pixel rewrite would have left them: the mask as the
  // source once a row was read, the layer as the destination once a pixel
  // was moved.
  if (c.scanned) gfx_set_source(terrainMask);
  if (c.rewritten) gfx_set_dest(terrainLayer);
  // The vacated rows of the layer become transparent like all its other air;
  // with nothing moved the mask's black air becomes transparent black.
  gfx_clear_color(c.black);
  gfx_set_dest(screenImage);
}
