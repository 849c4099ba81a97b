// Pictures and handles, screen modes and pages, the current destination and
// source, drawing (lines, boxes, circles, flood fill), pixel reads, colours and
// Palette16, copying pictures, and the display side's capture of the screen.
// The picture table is changed only on the game thread, under gfx_mutex, so
// the display side may copy the visible screen at any time.
#include "platform/gfx.h"
#include <lodepng.h>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include "platform/check.h"
#include "platform/decode/picture.h"
#include "platform/err.h"
#include "platform/file.h"
#include "platform/file_output.h"
#include "platform/pass_variant.h"
#include "platform/picture.h"

const uint32_t Palette16[16] = {
    0xFF000000u, 0xFF0000AAu, 0xFF00AA00u, 0xFF00AAAAu, 0xFFAA0000u, 0xFFAA00AAu, 0xFFAA5500u, 0xFFAAAAAAu,
    0xFF555555u, 0xFF5555FFu, 0xFF55FF55u, 0xFF55FFFFu, 0xFFFF5555u, 0xFFFF55FFu, 0xFFFFFF55u, 0xFFFFFFFFu,
};

// A freed picture's pixel memory up to this size is kept for the next load.
static constexpr size_t MAX_SPARE_PIXELS = 1920 * 1080 * 2;
// Coordinates are held to this range before they become integers, far
// outside any picture, so huge or infinite values clip instead of overflowing.
static constexpr double COORD_LIMIT = 1 << 28;
// Long passes over pixels go in blocks of this many, so that the compiler
// turns each block's loop of known length into vector instructions.
static constexpr size_t PASS_BLOCK = 16;

// ---- State ----

namespace {
// A span of a flood fill still to scan (see span_fill).
struct FillSpan {
  int y, left, right, dy;
};
}  // namespace

// What every flood fill works in, kept between fills: a fresh picture-sized
// buffer a fill would cost its page faults. A pixel is visited when its byte
// in `seen` holds the current fill's stamp, so the bytes are cleared only when
// the stamps run out or the picture's size changes.
struct FillScratch {
  std::vector<uint8_t> seen;     // one byte per pixel of the last picture filled
  uint8_t stamp = 0;             // the mark of the latest fill
  std::vector<FillSpan> stack;   // spans still to scan
};

struct GfxState {
  std::map<PictureHandle, std::unique_ptr<Picture>> pictures;  // img_new / img_load
  std::vector<std::unique_ptr<Picture>> pages;                 // pages of the current mode
  int32_t mode = SCREEN_MODE_TEXT;   // -1 while a picture is the screen
  PictureHandle screen = 0;          // 0 for page 0, else the picture made the screen
  Picture* screenPicture = nullptr;  // what the display side shows
  PictureHandle dest = 0;
  PictureHandle source = 0;
  PictureHandle nextHandle = -2;     // -1 is the failure value
  // The pixel memory of the last picture freed, kept for the next img_load:
  // a stage build loads and frees two pictures, and memory handed back to
  // the system would cost a page fault per 4 KB when it is used again.
  PixelBuffer spare;
  // One more after every drawing on the visible screen and every change of
  // what the screen is; never 0. Changed and read under gfx_mutex only.
  uint64_t drawSerial = 1;
  // For each row of the visible screen, the drawSerial of the last drawing
  // that wrote it and so may have changed it (under gfx_mutex): a capture that
  // saw serial n copies just the rows above n.
  std::vector<uint64_t> rowChanged;
  FillScratch fill;  // gfx_paint's marks and spans
};

// Makes `picture` the visible screen: every row counts as drawn, so the next
// capture copies and compares all of it. Under gfx_mutex.
static void show_screen(GfxState& s, Picture* picture) {
  s.screenPicture = picture;
  ++s.drawSerial;
  s.rowChanged.assign(size_t(picture->height), s.drawSerial);
}

static void text_defaults(Picture& p, uint32_t foreground, uint32_t background) {
  p.text = TextState{};
  p.text.foreground = foreground;
  p.text.background = background;
  p.text.regionBottom = std::max(1, p.rows() - 1);
}

static std::unique_ptr<Picture> make_page(int32_t mode) {
  auto page = std::make_unique<Picture>();
  page->width = 640;
  page->height = mode == SCREEN_MODE_VGA16 ? 480 : 400;
  page->indexed = true;
  page->pixels.assign(size_t(page->width) * page->height, 0);
  // The text screen's classic light grey, the graphics page's white.
  text_defaults(*page, mode == SCREEN_MODE_VGA16 ? 15 : 7, 0);
  return page;
}

static void start_fresh(GfxState& s) {
  s.pictures.clear();
  s.pages.clear();
  s.pages.push_back(make_page(SCREEN_MODE_TEXT));
  s.mode = SCREEN_MODE_TEXT;
  s.screen = 0;
  s.dest = s.source = 0;
  s.nextHandle = -2;
  s.spare = PixelBuffer();
  show_screen(s, s.pages[0].get());
  s.fill = FillScratch();
}

static GfxState& state() {
  static GfxState s = [] {
    GfxState fresh;
    start_fresh(fresh);
    return fresh;
  }();
  return s;
}

std::mutex& gfx_mutex() {
  static std::mutex m;
  return m;
}

Picture* gfx_picture(PictureHandle handle) {
  GfxState& s = state();
  if (handle == 0) return s.screenPicture;
  if (handle > 0) {
    if (s.mode < 0 || size_t(handle) >= s.pages.size()) return nullptr;
    return s.pages[size_t(handle)].get();
  }
  auto it = s.pictures.find(handle);
  return it == s.pictures.end() ? nullptr : it->second.get();
}

PictureHandle gfx_dest() { return state().dest; }
PictureHandle gfx_source() { return state().source; }
PictureHandle gfx_screen_handle() { return state().screen; }
int32_t gfx_screen_mode() { return state().mode; }

Picture& gfx_dest_picture() {
  Picture* p = gfx_picture(state().dest);
  return p ? *p : *state().screenPicture;
}

static Picture& source_picture() {
  Picture* p = gfx_picture(state().source);
  return p ? *p : *state().screenPicture;
}

ScreenWrite::ScreenWrite(const Picture& picture) : ScreenWrite(picture, 0, picture.height - 1) {}

ScreenWrite::ScreenWrite(const Picture& picture, RowsAsDrawn)
    : ScreenWrite(picture, std::numeric_limits<long long>::max(), std::numeric_limits<long long>::min()) {}

ScreenWrite::ScreenWrite(const Picture& picture, long long top, long long bottom)
    : picture_(&picture), top_(top), bottom_(bottom) {
  if (picture_ != state().screenPicture) return;
  screen_ = true;
  gfx_mutex().lock();
}

ScreenWrite::~ScreenWrite() {
  if (!screen_) return;  // not shown: nothing to mark
  GfxState& s = state();
  const long long top = std::max(top_, 0LL);
  const long long bottom = std::min(bottom_, (long long)s.rowChanged.size() - 1);
  if (top <= bottom) {
    ++s.drawSerial;
    std::fill(s.rowChanged.begin() + top, s.rowChanged.begin() + bottom + 1, s.drawSerial);
  }
  gfx_mutex().unlock();
}

void gfx_reset() {
  std::lock_guard<std::mutex> lock(gfx_mutex());
  start_fresh(state());
}

// ---- Screen ----

void gfx_screen(int32_t modeOrPicture, std::source_location where) {
  check_point();
  GfxState& s = state();
  if (modeOrPicture == SCREEN_MODE_TEXT || modeOrPicture == SCREEN_MODE_VGA16) {
    if (modeOrPicture == s.mode) return;
    auto page = make_page(modeOrPicture);
    std::lock_guard<std::mutex> lock(gfx_mutex());
    s.pages.clear();
    s.pages.push_back(std::move(page));
    s.mode = modeOrPicture;
    s.screen = 0;
    s.dest = s.source = 0;
    show_screen(s, s.pages[0].get());
    return;
  }
  if (modeOrPicture > 0) {
    err_raise(ERR_ILLEGAL_FUNCTION_CALL, where);
    return;
  }
  Picture* picture = gfx_picture(modeOrPicture);
  if (!picture) {
    err_raise(ERR_INVALID_HANDLE, where);
    return;
  }
  if (modeOrPicture == s.screen) return;
  std::lock_guard<std::mutex> lock(gfx_mutex());
  s.pages.clear();  // unreachable while a picture is the screen
  s.mode = -1;
  s.screen = modeOrPicture;
  s.dest = s.source = modeOrPicture;
  show_screen(s, picture);
}

bool picture_argb(const Picture& picture, size_t first, size_t count, uint32_t* out) {
  const uint32_t* in = picture.pixels.data() + first;
  uint32_t changed = 0;
  // In blocks (a whole screen goes through here when all of it changes).
  auto convert = [&](auto colour) {
    size_t i = 0;
    for (; i + PASS_BLOCK <= count; i += PASS_BLOCK) {
      for (size_t k = 0; k < PASS_BLOCK; ++k) {
        const uint32_t argb = colour(in[i + k]);
        changed |= argb ^ out[i + k];
        out[i + k] = argb;
      }
    }
    for (; i < count; ++i) {
      const uint32_t argb = colour(in[i]);
      changed |= argb ^ out[i];
      out[i] = argb;
    }
  };
  if (picture.indexed) convert([](uint32_t index) { return Palette16[index & 15]; });
  else convert([](uint32_t colour) { return colour | 0xFF000000u; });
  return changed != 0;
}

bool gfx_capture(ScreenCapture& capture) {
  std::lock_guard<std::mutex> lock(gfx_mutex());
  const GfxState& s = state();
  if (s.drawSerial == capture.serial) return false;
  const Picture& p = *s.screenPicture;
  const size_t width = size_t(p.width);
  bool any = false;
  ChangedRows& changed = capture.changed;
  // The one place that decides that a new size takes everything: the window
  // passes it on to its texture and its redraw.
  changed.newSize = capture.serial == 0 || p.width != capture.width || p.height != capture.height ||
                    capture.argb.size() != p.pixels.size();
  if (changed.newSize) {
    capture.width = p.width;
    capture.height = p.height;
    capture.argb.resize(p.pixels.size());
    picture_argb(p, 0, p.pixels.size(), capture.argb.data());
    changed.flags.assign(size_t(p.height), 1);
    any = true;
  } else {
    changed.flags.assign(size_t(p.height), 0);
    const size_t rows = std::min(size_t(p.height), p.pixels.size() / width);  // whole rows only
    for (size_t row = 0; row < rows; ++row) {
      if (s.rowChanged[row] <= capture.serial) continue;
      if (!picture_argb(p, row * width, width, capture.argb.data() + row * width)) continue;
      changed.flags[row] = 1;
      any = true;
    }
  }
  capture.serial = s.drawSerial;
  return any;
}

// ---- Pictures ----

static PictureHandle add_picture(std::unique_ptr<Picture> picture) {
  GfxState& s = state();
  std::lock_guard<std::mutex> lock(gfx_mutex());
  PictureHandle handle = s.nextHandle--;
  s.pictures.emplace(handle, std::move(picture));
  return handle;
}

// A 32-bit picture of that size, all pixels 0, or null when it cannot be made.
static std::unique_ptr<Picture> new_picture(int width, int height, bool zeroed) {
  if (uint64_t(width) * uint64_t(height) > MAX_PICTURE_PIXELS) return nullptr;
  try {
    auto p = std::make_unique<Picture>();
    p->width = width;
    p->height = height;
    if (zeroed) p->pixels.assign(size_t(width) * height, 0);
    text_defaults(*p, 0xFFFFFFFFu, 0xFF000000u);
    return p;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

PictureHandle img_new(int width, int height, int bits, std::source_location where) {
  check_point();
  if (width < 1 || height < 1 || bits != 32) {
    err_raise(ERR_ILLEGAL_FUNCTION_CALL, where);
    return -1;
  }
  auto p = new_picture(width, height, true);
  return p ? add_picture(std::move(p)) : -1;
}

PictureHandle img_load(const std::string& fileName) {
  check_point();
  std::string bytes;
  if (!file_read_all(fileName, bytes)) return -1;
  // The decoder sizes the new picture's pixels without clearing them and
  // writes every one.
  auto p = new_picture(1, 1, false);
  if (!p) return -1;
  p->pixels = std::move(state().spare);
  state().spare = PixelBuffer();
  try {
    if (!decode_picture(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), p->width, p->height,
                        p->pixels)) {
      return -1;
    }
  } catch (const std::bad_alloc&) {
    return -1;
  }
  text_defaults(*p, 0xFFFFFFFFu, 0xFF000000u);
  return add_picture(std::move(p));
}

// The handle a falling-back destination or source takes after a free.
static void fall_back_after_free(GfxState& s) {
  if (!gfx_picture(s.dest)) s.dest = s.screen;
  if (!gfx_picture(s.source)) s.source = s.screen;
}

void img_free(PictureHandle picture, std::source_location where) {
  check_point();
  GfxState& s = state();
  if (!gfx_picture(picture)) {
    err_raise(ERR_INVALID_HANDLE, where);
    return;
  }
  // Pages and the picture now shown as the screen cannot be released.
  if (picture >= 0 || picture == s.screen) {
    err_raise(ERR_ILLEGAL_FUNCTION_CALL, where);
    return;
  }
  std::lock_guard<std::mutex> lock(gfx_mutex());
  auto freed = s.pictures.find(picture);
  if (freed->second->pixels.capacity() <= MAX_SPARE_PIXELS) {
    s.spare = std::move(freed->second->pixels);
    s.spare.clear();
  }
  s.pictures.erase(freed);
  fall_back_after_free(s);
}

void img_free_offscreen() {
  check_point();
  GfxState& s = state();
  std::lock_guard<std::mutex> lock(gfx_mutex());
  for (auto it = s.pictures.begin(); it != s.pictures.end();) {
    it = it->first == s.screen ? std::next(it) : s.pictures.erase(it);
  }
  fall_back_after_free(s);
}

bool img_save_png(PictureHandle picture, const std::string& path) {
  Picture* p = gfx_picture(picture);
  if (!p) return false;
  const size_t width = size_t(p->width);
  std::vector<uint32_t> row(width);
  std::vector<unsigned char> rgb(p->pixels.size() * 3);
  for (size_t y = 0; y < size_t(p->height); ++y) {
    picture_argb(*p, y * width, width, row.data());
    unsigned char* out = rgb.data() + y * width * 3;
    for (size_t x = 0; x < width; ++x) {
      out[x * 3] = (row[x] >> 16) & 255;
      out[x * 3 + 1] = (row[x] >> 8) & 255;
      out[x * 3 + 2] = row[x] & 255;
    }
  }
  std::vector<unsigned char> png;
  if (lodepng::encode(png, rgb, unsigned(p->width), unsigned(p->height), LCT_RGB, 8) != 0) return false;
  // Written as the settings are, beside and then renamed: a failed write (a
  // full disk, a size limit) gives false and leaves an earlier screenshot of
  // that name as it was, never a cut-short file taken for saved.
  Output out;
  int error = output_open(path, out);
  if (error == 0) error = output_write(out, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
  if (error == 0) error = output_finish(out);
  output_drop(out);
  return error == 0;
}

// ---- Destination and source ----

// Selects a picture as the destination or the source; 0 is the visible screen.
static void select_picture(PictureHandle picture, PictureHandle& slot, std::source_location where) {
  check_point();
  if (!gfx_picture(picture)) {
    err_raise(ERR_INVALID_HANDLE, where);
    return;
  }
  slot = picture == 0 ? state().screen : picture;
}

void gfx_set_dest(PictureHandle picture, std::source_location where) { select_picture(picture, state().dest, where); }

void gfx_set_source(PictureHandle picture, std::source_location where) {
  select_picture(picture, state().source, where);
}

// ---- Pixel helpers ----

// n pixels from p set to the colour, written without blending.
static void fill_pixels(uint32_t* p, size_t n, uint32_t colour) {
  size_t i = 0;
  for (; i + PASS_BLOCK <= n; i += PASS_BLOCK) {
    for (size_t k = 0; k < PASS_BLOCK; ++k) p[i + k] = colour;
  }
  for (; i < n; ++i) p[i] = colour;
}

// A coordinate rounded to a whole pixel, halves to even; NaN lands far outside.
static long long round_even(double v) {
  if (std::isnan(v)) return -(long long)COORD_LIMIT;
  return (long long)std::nearbyint(std::clamp(v, -COORD_LIMIT, COORD_LIMIT));
}

static bool inside(const Picture& p, long long x, long long y) {
  return x >= 0 && y >= 0 && x < p.width && y < p.height;
}

static void plot(Picture& p, long long x, long long y, uint32_t colour) {
  if (inside(p, x, y)) put_pixel(p, p.pixels[size_t(y) * p.width + size_t(x)], colour);
}

// Row y from x0 to x1 (both included), clipped to the picture.
static void span(Picture& p, long long y, long long x0, long long x1, uint32_t colour) {
  if (y < 0 || y >= p.height) return;
  x0 = std::max(x0, 0LL);
  x1 = std::min(x1, (long long)p.width - 1);
  if (x0 > x1) return;
  uint32_t* row = p.pixels.data() + size_t(y) * p.width;
  if (p.indexed || (colour >> 24) == 255) {
    std::fill(row + x0, row + x1 + 1, colour);
  } else {
    for (long long x = x0; x <= x1; ++x) put_pixel(p, row[x], colour);
  }
}

// ---- Drawing and reading ----

void gfx_cls() {
  check_point();
  Picture& p = gfx_dest_picture();
  ScreenWrite write(p);
  fill_pixels(p.pixels.data(), p.pixels.size(), p.text.background);
  p.text.row = 1;
  p.text.column = 1;
  p.text.lineEndPending = false;
}

// The straight line between two whole points. The points are put in order
// along the longer axis first, so both directions give the same pixels; each
// step along that axis sets the pixel nearest the exact line (halves toward
// the larger coordinate). Only the steps inside the picture are walked.
static void draw_line(Picture& p, long long x1, long long y1, long long x2, long long y2, uint32_t colour) {
  long long dx = x2 - x1, dy = y2 - y1;
  bool xMajor = std::llabs(dx) >= std::llabs(dy);
  if (xMajor ? dx < 0 : dy < 0) {
    std::swap(x1, x2);
    std::swap(y1, y2);
    dx = -dx;
    dy = -dy;
  }
  if (dx == 0 && dy == 0) {
    plot(p, x1, y1, colour);
    return;
  }
  // Along the major axis a runs from a1 to a1 + da; b is the minor axis.
  long long a1 = xMajor ? x1 : y1, b1 = xMajor ? y1 : x1;
  long long da = xMajor ? dx : dy, db = xMajor ? dy : dx;
  long long limit = (xMajor ? p.width : p.height) - 1;
  long long from = std::max(a1, 0LL), to = std::min(a1 + da, limit);
  for (long long a = from; a <= to; ++a) {
    // floor((2 * t * db + da) / (2 * da)) with t = a - a1: round to nearest.
    long long num = 2 * (a - a1) * db + da, den = 2 * da;
    long long q = num / den;
    if ((num % den != 0) && (num < 0)) --q;
    long long b = b1 + q;
    if (xMajor) plot(p, a, b, colour);
    else plot(p, b, a, colour);
  }
}

void gfx_line(float x1, float y1, float x2, float y2, uint32_t colour, int kind) {
  check_point();
  Picture& p = gfx_dest_picture();
  long long ax = round_even(x1), ay = round_even(y1), bx = round_even(x2), by = round_even(y2);
  ScreenWrite write(p, std::min(ay, by), std::max(ay, by));
  if (kind == LINE_PLAIN) {
    draw_line(p, ax, ay, bx, by, colour);
  } else {
    if (ax > bx) std::swap(ax, bx);
    if (ay > by) std::swap(ay, by);
    if (kind == LINE_FILLED_BOX) {
      for (long long y = std::max(ay, 0LL); y <= std::min(by, (long long)p.height - 1); ++y) span(p, y, ax, bx, colour);
    } else {
      // Each pixel of the outline once, so a blended colour is applied once.
      span(p, ay, ax, bx, colour);
      if (by != ay) span(p, by, ax, bx, colour);
      for (long long y = std::max(ay + 1, 0LL); y <= std::min(by - 1, (long long)p.height - 1); ++y) {
        plot(p, ax, y, colour);
        if (bx != ax) plot(p, bx, y, colour);
      }
    }
  }
}

// Midpoint circle in whole pixels: one octant is walked and mirrored, each
// pixel set once. Neighbouring outline pixels always touch at a side or a
// corner, so the outline is closed for a four-neighbour fill; being integer
// arithmetic on the rounded centre and radius, it gives the same pixels on
// every call.
void gfx_circle(double x, double y, double radius, uint32_t colour) {
  check_point();
  Picture& p = gfx_dest_picture();
  if (std::isnan(x) || std::isnan(y) || std::isnan(radius) || radius < 0) return;
  long long cx = (long long)std::round(std::clamp(x, -COORD_LIMIT, COORD_LIMIT));
  long long cy = (long long)std::round(std::clamp(y, -COORD_LIMIT, COORD_LIMIT));
  long long r = (long long)std::nearbyint(std::min(radius, double(1 << 24)));
  ScreenWrite write(p, cy - r, cy + r);
  if (r == 0) {
    plot(p, cx, cy, colour);
    return;
  }
  // A circle wholly outside the picture sets nothing.
  if (cx + r < 0 || cy + r < 0 || cx - r >= p.width || cy - r >= p.height) return;
  long long ox = 0, oy = r, d = 1 - r;
  while (ox <= oy) {
    if (ox == 0) {
      plot(p, cx, cy + oy, colour);
      plot(p, cx, cy - oy, colour);
      plot(p, cx + oy, cy, colour);
      plot(p, cx - oy, cy, colour);
    } else if (ox == oy) {
      plot(p, cx + ox, cy + oy, colour);
      plot(p, cx - ox, cy + oy, colour);
      plot(p, cx + ox, cy - oy, colour);
      plot(p, cx - ox, cy - oy, colour);
    } else {
      plot(p, cx + ox, cy + oy, colour);
      plot(p, cx - ox, cy + oy, colour);
      plot(p, cx + ox, cy - oy, colour);
      plot(p, cx - ox, cy - oy, colour);
      plot(p, cx + oy, cy + ox, colour);
      plot(p, cx - oy, cy + ox, colour);
      plot(p, cx + oy, cy - ox, colour);
      plot(p, cx - oy, cy - ox, colour);
    }
    ++ox;
    if (d < 0) {
      d += 2 * ox + 1;
    } else {
      --oy;
      d += 2 * (ox - oy) + 1;
    }
  }
}

// Span fill (after Heckbert's seed fill): each entry names a row to scan and
// the span of its parent row; a run found there is filled, its continuation
// goes on in the same direction, and only the parts that stick out past the
// parent span are scanned back. A visited mark per pixel makes each pixel
// filled once and lets pixels of the fill colour be passed through. An opaque
// fill in the border colour needs no marks: a filled pixel is border at once.

// The first pixel from x on (before w) that stops a fill: the border colour,
// or a pixel of this fill's mark. Blocks of eight are tested at once.
template <bool SELF_BOUNDED>
static int run_end(const uint32_t* row, const uint8_t* done, int x, int w, uint32_t border, uint8_t mark) {
  constexpr int BLOCK = 8;
  for (; x + BLOCK <= w; x += BLOCK) {
    unsigned stop = 0;
    for (int k = 0; k < BLOCK; ++k) {
      stop |= unsigned(row[x + k] == border);
      if constexpr (!SELF_BOUNDED) stop |= unsigned(done[x + k] == mark);
    }
    if (stop) break;
  }
  if constexpr (SELF_BOUNDED) {
    while (x < w && row[x] != border) ++x;
  } else {
    while (x < w && row[x] != border && done[x] != mark) ++x;
  }
  return x;
}

template <bool OPAQUE, bool SELF_BOUNDED>
static void span_fill(Picture& p, int sx, int sy, uint32_t fill, uint32_t border, ScreenWrite& write) {
  const int w = p.width, h = p.height;
  FillScratch& scratch = state().fill;
  std::vector<uint8_t>& seen = scratch.seen;
  std::vector<FillSpan>& stack = scratch.stack;
  if constexpr (!SELF_BOUNDED) {
    if (seen.size() != size_t(w) * h || scratch.stamp == 255) {
      seen.assign(size_t(w) * h, 0);
      scratch.stamp = 0;
    }
    ++scratch.stamp;
  }
  const uint8_t mark = scratch.stamp;
  stack.clear();
  auto push = [&](int y, int left, int right, int dy) {
    if (y >= 0 && y < h && left <= right) stack.push_back({y, left, right, dy});
  };
  push(sy, sx, sx, 1);
  push(sy - 1, sx, sx, -1);
  while (!stack.empty()) {
    const FillSpan s = stack.back();
    stack.pop_back();
    write.add_rows(s.y, s.y);
    uint32_t* row = p.pixels.data() + size_t(s.y) * w;
    uint8_t* done = SELF_BOUNDED ? nullptr : seen.data() + size_t(s.y) * w;
    auto open = [&](int x) {
      if constexpr (SELF_BOUNDED) return row[x] != border;
      else return row[x] != border && done[x] != mark;
    };
    auto set = [&](int x) {
      if constexpr (!SELF_BOUNDED) done[x] = mark;
      if constexpr (OPAQUE) row[x] = fill;
      else put_pixel(p, row[x], fill);
    };
    // The next row in this direction is read soon: ask for it now (the
    // processor's own look-ahead follows a row, not the step to the next).
    if (s.y + s.dy >= 0 && s.y + s.dy < h) {
      const uint32_t* next = row + ptrdiff_t(s.dy) * w;
      for (int k = s.left; k <= s.right; k += 16) __builtin_prefetch(next + k);
      if constexpr (!SELF_BOUNDED) {
        for (int k = s.left; k <= s.right; k += 64) __builtin_prefetch(done + ptrdiff_t(s.dy) * w + k);
      }
    }
    int x = s.left;
    int left;
    if (open(x)) {
      left = x;
      while (left > 0 && open(left - 1)) set(--left);
    } else {
      while (x <= s.right && !open(x)) ++x;
      if (x > s.right) continue;
      left = x;
    }
    for (;;) {
      // The run from x on: found first, then filled in one sweep.
      int end = run_end<SELF_BOUNDED>(row, done, x, w, border, mark);
      if constexpr (!SELF_BOUNDED) std::memset(done + x, mark, size_t(end - x));
      if constexpr (OPAQUE) {
        fill_pixels(row + x, size_t(end - x), fill);
      } else {
        for (int k = x; k < end; ++k) put_pixel(p, row[k], fill);
      }
      x = end;
      push(s.y + s.dy, left, x - 1, s.dy);
      push(s.y - s.dy, left, s.left - 1, -s.dy);
      push(s.y - s.dy, s.right + 1, x - 1, -s.dy);
      while (x <= s.right && !open(x)) ++x;
      if (x > s.right) break;
      left = x;
    }
  }
}

void gfx_paint(float x, float y, uint32_t fill, uint32_t border) {
  check_point();
  Picture& p = gfx_dest_picture();
  long long sx = round_even(x), sy = round_even(y);
  if (!inside(p, sx, sy)) return;
  if (p.pixels[size_t(sy) * p.width + size_t(sx)] == border) return;
  ScreenWrite write(p, ScreenWrite::ROWS_AS_DRAWN);
  if (p.indexed || (fill >> 24) == 255) {
    if (fill == border) span_fill<true, true>(p, int(sx), int(sy), fill, border, write);
    else span_fill<true, false>(p, int(sx), int(sy), fill, border, write);
  } else {
    span_fill<false, false>(p, int(sx), int(sy), fill, border, write);
  }
}

int64_t gfx_point(float x, float y) {
  check_point();
  const Picture& p = source_picture();
  long long px = round_even(x), py = round_even(y);
  if (!inside(p, px, py)) return -1;
  return int64_t(p.pixels[size_t(py) * p.width + size_t(px)]);
}

// Every pixel ANDed with its mask: the alpha byte cleared where the red, green
// and blue equal `rgb`, every bit kept elsewhere. No branch per pixel.
static inline uint32_t clear_if_matching(uint32_t pixel, uint32_t rgb) {
  const uint32_t match = uint32_t((pixel & 0x00FFFFFFu) == rgb);
  return pixel & ~((0u - match) & 0xFF000000u);
}

// The clear-colour pass over n pixels, in blocks the compiler vectorises;
// always inlined, so that each caller compiles it for its own processor.
__attribute__((always_inline)) static inline void clear_blocks(uint32_t* px, size_t n, uint32_t rgb) {
  size_t i = 0;
  for (; i + PASS_BLOCK <= n; i += PASS_BLOCK) {
    for (size_t k = 0; k < PASS_BLOCK; ++k) px[i + k] = clear_if_matching(px[i + k], rgb);
  }
  for (; i < n; ++i) px[i] = clear_if_matching(px[i], rgb);
}

// The variant the pass runs: the best unless a test chose another.
static std::atomic<PassVariant> clearVariant{PassVariant::BEST};

// The same pass compiled for AVX2 as well, and a plain test of the processor
// at the first call that picks it where the processor has it (an ifunc
// resolver would run before the sanitizers' runtimes are up, and crash them).
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) static void clear_pass_avx2(uint32_t* px, size_t n, uint32_t rgb) {
  clear_blocks(px, n, rgb);
}

static bool has_avx2() {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
}

static void clear_pass(uint32_t* px, size_t n, uint32_t rgb) {
  const PassVariant variant = clearVariant.load(std::memory_order_relaxed);
  if (variant == PassVariant::AVX2 || (variant == PassVariant::BEST && has_avx2())) clear_pass_avx2(px, n, rgb);
  else clear_blocks(px, n, rgb);
}
#else
static bool has_avx2() { return false; }
static void clear_pass(uint32_t* px, size_t n, uint32_t rgb) { clear_blocks(px, n, rgb); }
#endif

bool gfx_use_clear_variant(PassVariant variant) {
  if (variant == PassVariant::AVX2 && !has_avx2()) return false;
  clearVariant.store(variant, std::memory_order_relaxed);
  return true;
}

void gfx_clear_color(uint32_t colour) {
  check_point();
  Picture& p = gfx_dest_picture();
  if (p.indexed) return;
  ScreenWrite write(p);
  clear_pass(p.pixels.data(), p.pixels.size(), colour & 0x00FFFFFFu);
}

// ---- Colours ----

static uint32_t palette_nearest(int red, int green, int blue) {
  uint32_t best = 0;
  int bestDistance = 1 << 30;
  for (uint32_t i = 0; i < 16; ++i) {
    int d = std::abs(red - int(gfx_red32(Palette16[i]))) + std::abs(green - int(gfx_green32(Palette16[i]))) +
            std::abs(blue - int(gfx_blue32(Palette16[i])));
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

uint32_t gfx_rgb(int red, int green, int blue) {
  check_point();
  red = std::clamp(red, 0, 255);
  green = std::clamp(green, 0, 255);
  blue = std::clamp(blue, 0, 255);
  if (gfx_dest_picture().indexed) return palette_nearest(red, green, blue);
  return 0xFF000000u | (uint32_t(red) << 16) | (uint32_t(green) << 8) | uint32_t(blue);
}

uint32_t gfx_red32(uint32_t colour) { return (colour >> 16) & 255; }
uint32_t gfx_green32(uint32_t colour) { return (colour >> 8) & 255; }
uint32_t gfx_blue32(uint32_t colour) { return colour & 255; }

// ---- Copying pictures ----

// Same-size copies between 32-bit pictures go in blocks of this many pixels.
static constexpr int COPY_BLOCK = 16;

// One row of a same-size copy between 32-bit pictures, block by block: the
// alpha bytes of a block ANDed together are 255 when it is wholly opaque (it
// is copied whole, a copy of fixed size that the compiler turns into a few
// vector moves), ORed together 0 when it is wholly transparent (skipped);
// only blocks that mix alphas go pixel by pixel.
static void copy_row(uint32_t* dst, const uint32_t* src, int n) {
  int i = 0;
  for (; i + COPY_BLOCK <= n; i += COPY_BLOCK) {
    uint32_t all = ~0u, any = 0;
    for (int k = 0; k < COPY_BLOCK; ++k) {
      all &= src[i + k];
      any |= src[i + k];
    }
    if ((all >> 24) == 255) {
      std::memcpy(dst + i, src + i, COPY_BLOCK * 4);
    } else if ((any >> 24) != 0) {
      for (int k = i; k < i + COPY_BLOCK; ++k) put_pixel_32(dst[k], src[k]);
    }
  }
  for (; i < n; ++i) put_pixel_32(dst[i], src[i]);
}

// A source pixel in the destination's terms: a page index onto a 32-bit
// picture is its opaque palette colour; a 32-bit colour onto a page is the
// nearest palette index (transparent pixels leave the page alone).
static bool convert_pixel(const Picture& src, const Picture& dst, uint32_t& colour) {
  if (src.indexed == dst.indexed) return true;
  if (src.indexed) {
    colour = Palette16[colour & 15];
    return true;
  }
  if ((colour >> 24) == 0) return false;
  colour = palette_nearest(int(gfx_red32(colour)), int(gfx_green32(colour)), int(gfx_blue32(colour)));
  return true;
}

// The whole source stretched (nearest pixel) onto the destination rectangle
// from (x1, y1) up to (x2, y2), that corner excluded, so (0, 0)-(width,
// height) is the whole picture; clipped to the destination.
static void put_picture(const Picture& src, Picture& dst, long long x1, long long y1, long long x2, long long y2) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  const long long rw = std::max(x2 - x1, 1LL), rh = std::max(y2 - y1, 1LL);
  x2 = x1 + rw - 1;
  y2 = y1 + rh - 1;
  const long long fromX = std::max(x1, 0LL), toX = std::min(x2, (long long)dst.width - 1);
  const long long fromY = std::max(y1, 0LL), toY = std::min(y2, (long long)dst.height - 1);
  if (fromX > toX || fromY > toY) return;
  ScreenWrite write(dst, fromY, toY);
  const bool plainCopy = rw == src.width && rh == src.height && !src.indexed && !dst.indexed;
  std::vector<int> columns;
  if (!plainCopy) {
    columns.resize(size_t(toX - fromX + 1));
    for (long long x = fromX; x <= toX; ++x) columns[size_t(x - fromX)] = int((x - x1) * src.width / rw);
  }
  for (long long y = fromY; y <= toY; ++y) {
    const uint32_t* srow = src.pixels.data() + size_t((y - y1) * src.height / rh) * src.width;
    uint32_t* drow = dst.pixels.data() + size_t(y) * dst.width;
    if (plainCopy) {
      copy_row(drow + fromX, srow + (fromX - x1), int(toX - fromX + 1));
      continue;
    }
    if (!src.indexed && !dst.indexed) {
      for (long long x = fromX; x <= toX; ++x) put_pixel_32(drow[x], srow[columns[size_t(x - fromX)]]);
      continue;
    }
    for (long long x = fromX; x <= toX; ++x) {
      uint32_t colour = srow[columns[size_t(x - fromX)]];
      if (convert_pixel(src, dst, colour)) put_pixel(dst, drow[x], colour);
    }
  }
}

void img_put(PictureHandle source, PictureHandle destination, std::source_location where) {
  check_point();
  Picture* src = gfx_picture(source);
  Picture* dst = gfx_picture(destination);
  if (!src || !dst) {
    err_raise(ERR_INVALID_HANDLE, where);
    return;
  }
  if (src == dst) {
    err_raise(ERR_ILLEGAL_FUNCTION_CALL, where);
    return;
  }
  put_picture(*src, *dst, 0, 0, dst->width, dst->height);
}

void img_put(float x1, float y1, float x2, float y2, PictureHandle source, std::source_location where) {
  check_point();
  Picture* src = gfx_picture(source);
  if (!src) {
    err_raise(ERR_INVALID_HANDLE, where);
    return;
  }
  Picture& dst = gfx_dest_picture();
  if (src == &dst) {
    err_raise(ERR_ILLEGAL_FUNCTION_CALL, where);
    return;
  }
  put_picture(*src, dst, round_even(x1), round_even(y1), round_even(x2), round_even(y2));
}
