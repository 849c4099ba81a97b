// Screen modes, pictures, the current destination and source, drawing, pixel
// reads and colours. Pictures from img_new/img_load have negative handles;
// 0 and up are the pages of the current screen mode, 0 the visible one.
#pragma once
#include <cstdint>
#include <mutex>
#include <source_location>
#include <string>
#include <vector>

using PictureHandle = int32_t;
struct Picture;

constexpr int32_t SCREEN_MODE_TEXT = 0;    // the 80 x 25 text screen
constexpr int32_t SCREEN_MODE_VGA16 = 12;  // the 640 x 480 sixteen-colour page

// The sixteen-colour page's colours by index, as opaque ARGB.
extern const uint32_t Palette16[16];

// ---- Screen ----

// A mode number (0 or 12) makes a fresh page of that mode the screen when the
// mode changes; a negative handle makes that 32-bit picture the screen.
void gfx_screen(int32_t modeOrPicture, std::source_location where = std::source_location::current());

// ---- Pictures ----

// A new 32-bit picture, all pixels 0, default text state; -1 when it cannot be made.
PictureHandle img_new(int width, int height, int bits, std::source_location where = std::source_location::current());
// Decodes a picture file (chosen by its first bytes); -1 when missing or undecodable.
PictureHandle img_load(const std::string& fileName);
// Whole source onto whole destination, stretched, blended by source alpha.
void img_put(PictureHandle source, PictureHandle destination, std::source_location where = std::source_location::current());
// Source stretched into the rectangle from (x1, y1) up to (x2, y2), that corner
// excluded ((0, 0)-(width, height) is the whole picture), on the current destination, clipped.
void img_put(float x1, float y1, float x2, float y2, PictureHandle source,
             std::source_location where = std::source_location::current());
// Releases a picture; a current destination or source falls back to the screen.
void img_free(PictureHandle picture, std::source_location where = std::source_location::current());
// Frees every picture that is not the screen (the reset at the top of a game).
void img_free_offscreen();

// ---- Destination and source ----

// Drawing, text, clearing and gfx_rgb act on the destination (0 = visible page).
void gfx_set_dest(PictureHandle picture, std::source_location where = std::source_location::current());
// gfx_point reads the source.
void gfx_set_source(PictureHandle picture, std::source_location where = std::source_location::current());

// ---- Drawing and reading ----

// Fills the destination with its text background, cursor to row 1, column 1.
void gfx_cls();
// kind 0 line, 1 box outline, 2 filled box; corners rounded half to even.
constexpr int LINE_PLAIN = 0;
constexpr int LINE_BOX = 1;
constexpr int LINE_FILLED_BOX = 2;
void gfx_line(float x1, float y1, float x2, float y2, uint32_t colour, int kind = LINE_PLAIN);
// Closed circle outline, centre rounded half away from zero.
void gfx_circle(double x, double y, double radius, uint32_t colour);
// Four-neighbour flood fill bounded by the border colour.
void gfx_paint(float x, float y, uint32_t fill, uint32_t border);
// The source's pixel (unsigned 32-bit value), or -1 outside the picture.
int64_t gfx_point(float x, float y);
// Gives alpha 0 to every destination pixel whose red, green and blue match.
void gfx_clear_color(uint32_t colour);

// ---- Colours ----

// Opaque ARGB on a 32-bit destination, nearest Palette16 index on a page.
uint32_t gfx_rgb(int red, int green, int blue);
uint32_t gfx_red32(uint32_t colour);
uint32_t gfx_green32(uint32_t colour);
uint32_t gfx_blue32(uint32_t colour);

// ---- Platform internals (text, keyboard, display, tests) ----

// Guards the picture table and the visible screen: held while a picture is
// created, freed or made the screen, through each write of the visible screen
// (ScreenWrite) and by gfx_capture while it copies it. The display side takes
// it only through gfx_capture; a test thread that asks which picture is the
// screen takes it itself.
std::mutex& gfx_mutex();
// The picture of a handle, or nullptr when the handle names none.
Picture* gfx_picture(PictureHandle picture);
PictureHandle gfx_dest();
PictureHandle gfx_source();
// The handle of the picture that is the screen (0 for a mode page).
PictureHandle gfx_screen_handle();
// The mode of the current screen page (0 or 12), or -1 when a picture is the screen.
int32_t gfx_screen_mode();
// The rows of the visible screen that changed since the last look, on their
// way from the capture to the window: one flag per row, and whether the
// screen's size is new, which takes every row (decided once, by the capture).
struct ChangedRows {
  std::vector<uint8_t> flags;  // 1 for each row that changed
  bool newSize = false;        // a first look, or a screen of another size
};
// A copy of the visible screen as opaque ARGB (pages through Palette16), the
// one kind there is: the display side keeps one and gfx_capture brings it up
// to date; a fresh one captured is the whole screen as the display shows it.
struct ScreenCapture {
  std::vector<uint32_t> argb;  // opaque ARGB, row-major
  int width = 0;
  int height = 0;
  ChangedRows changed;         // what the last gfx_capture changed
  uint64_t serial = 0;         // the drawing it shows; 0 before the first capture
};
// Brings `capture` up to the visible screen, copying and comparing only the
// rows drawn since its last capture (all of them the first time and for a
// screen of another size). Returns true when a pixel of the copy changed, and
// then `changed` marks the rows that did; false when nothing was drawn since.
bool gfx_capture(ScreenCapture& capture);
// Writes a picture (or the visible screen for 0) as a PNG file; false on failure.
bool img_save_png(PictureHandle picture, const std::string& path);
// Back to the state of a fresh start: no pictures, the text screen visible.
void gfx_reset();
