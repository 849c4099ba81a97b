// The picture record shared by the drawing, text, keyboard and display code of
// the platform, and the small pixel helpers they share. One routine of the
// game reaches it too: the terrain collapse (game/collapse.cpp) moves the
// pixels of terrainMask and terrainLayer itself, column by column, where a
// call per pixel would cost it most of its time; neither picture is ever the
// screen. The rest of the game only holds PictureHandle numbers
// (scripts/check_layers.sh lets no other file of the game include this one).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

// An allocator whose resize(n) leaves new elements uninitialised: a decoder
// that writes every pixel need not have them zero-filled first. assign(n, v)
// and copies still set every element.
template <class T>
struct DefaultInitAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = DefaultInitAllocator<U>;
  };
  DefaultInitAllocator() noexcept = default;
  template <class U>
  DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

// The pixels of a picture, row-major.
using PixelBuffer = std::vector<uint32_t, DefaultInitAllocator<uint32_t>>;

// Text state of one picture: colours, cursor and print region in cells.
struct TextState {
  uint32_t foreground = 0xFFFFFFFFu;  // ARGB on 32-bit pictures, index on pages
  uint32_t background = 0xFF000000u;
  int row = 1;                        // cursor row, from 1
  int column = 1;                     // cursor column, from 1
  bool lineEndPending = false;        // last print filled the last column
  int regionTop = 1;                  // print region rows (scrolling range)
  int regionBottom = 1;
};

struct Picture {
  int width = 0;
  int height = 0;
  bool indexed = false;           // true: a page of Palette16 indices (modes 12 and 0)
  PixelBuffer pixels;             // row-major; ARGB, or the palette index
  TextState text;
  int columns() const { return width / 8; }
  int rows() const { return height / 16; }
};

// Converts `count` pixels of a picture from pixel `first` on into opaque ARGB
// at `out`, as the display shows them (a page's indices through Palette16);
// returns whether any word of `out` changed.
bool picture_argb(const Picture& picture, size_t first, size_t count, uint32_t* out);

// Wraps the pixel writes of one operation on a picture. When the picture is
// the visible screen, the display side's copy (gfx_capture) waits until the
// writes are done, and the rows the operation wrote are then marked changed
// before the copy may go on: a capture sees all of an operation or none of it,
// and every capture that saw none is followed by one that copies its rows.
// An operation records every row it may write (more is safe, fewer loses
// them from the window). Sections never nest: an operation that calls another
// drawing operation (printing's form feed clears the screen) ends its own
// section first. Never held across a wait or a check point, so the display
// side is never held up for longer than one drawing.
class ScreenWrite {
 public:
  // The rows are found as the operation goes, each added with add_rows.
  enum RowsAsDrawn { ROWS_AS_DRAWN };
  // An operation that may write any row.
  explicit ScreenWrite(const Picture& picture);
  // One that writes only rows `top` to `bottom` (clipped to the picture).
  ScreenWrite(const Picture& picture, long long top, long long bottom);
  ScreenWrite(const Picture& picture, RowsAsDrawn);
  ~ScreenWrite();
  ScreenWrite(const ScreenWrite&) = delete;
  ScreenWrite& operator=(const ScreenWrite&) = delete;

  // Adds the rows from `top` to `bottom` to those the operation writes.
  void add_rows(long long top, long long bottom) {
    if (top < top_) top_ = top;
    if (bottom > bottom_) bottom_ = bottom;
  }

 private:
  const Picture* picture_;
  bool screen_ = false;
  long long top_;     // the rows written so far; none while top_ > bottom_
  long long bottom_;
};

// The current destination's picture (never null: it falls back to the screen).
Picture& gfx_dest_picture();

// A source colour of alpha a (1 to 254) over a destination pixel: each colour
// channel mixed by a / 255, alpha composited "over", all rounded to nearest.
inline uint32_t blend_pixel(uint32_t source, uint32_t destination) {
  uint32_t a = source >> 24;
  uint32_t na = 255 - a;
  uint32_t r = (((source >> 16) & 255) * a + ((destination >> 16) & 255) * na + 127) / 255;
  uint32_t g = (((source >> 8) & 255) * a + ((destination >> 8) & 255) * na + 127) / 255;
  uint32_t b = ((source & 255) * a + (destination & 255) * na + 127) / 255;
  uint32_t outA = a + ((destination >> 24) * na + 127) / 255;
  return (outA << 24) | (r << 16) | (g << 8) | b;
}

// Writes one colour onto one pixel of a 32-bit picture by the alpha rule:
// 255 replaces, 0 leaves, others blend.
inline void put_pixel_32(uint32_t& pixel, uint32_t colour) {
  uint32_t a = colour >> 24;
  if (a == 255) {
    pixel = colour;
  } else if (a != 0) {
    pixel = blend_pixel(colour, pixel);
  }
}

// The same for any picture: a page's palette index is written as is.
inline void put_pixel(Picture& picture, uint32_t& pixel, uint32_t colour) {
  if (picture.indexed) pixel = colour;
  else put_pixel_32(pixel, colour);
}
