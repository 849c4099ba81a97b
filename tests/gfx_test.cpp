// Pictures, screen modes, drawing, pixel reads, colours, copying and loading:
// tables of cases at exact halves, at every edge and for the error rules.
#include <gtest/gtest.h>
// stb_image_write is compiled here, for the BMP fixture only.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#include <turbojpeg.h>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include "platform/err.h"
#include "platform/gfx.h"
#include "platform/pass_variant.h"
#include "platform/picture.h"

namespace {

constexpr uint32_t WHITE = 0xFFFFFFFFu;
constexpr uint32_t BLACK = 0xFF000000u;
constexpr uint32_t RED = 0xFFFF0000u;

class Gfx : public ::testing::Test {
 protected:
  void SetUp() override {
    gfx_reset();
    err_reset();
  }
  // A fresh 32-bit picture made the destination and the source.
  PictureHandle fresh(int w, int h) {
    PictureHandle p = img_new(w, h, 32);
    gfx_set_dest(p);
    gfx_set_source(p);
    return p;
  }
  static uint32_t at(PictureHandle p, int x, int y) {
    Picture* pic = gfx_picture(p);
    return pic->pixels[size_t(y) * pic->width + x];
  }
  // Pixels of a colour, as "x,y" texts in row order.
  static std::vector<std::string> pixels_of(PictureHandle p, uint32_t colour) {
    Picture* pic = gfx_picture(p);
    std::vector<std::string> out;
    for (int y = 0; y < pic->height; ++y)
      for (int x = 0; x < pic->width; ++x)
        if (pic->pixels[size_t(y) * pic->width + x] == colour) out.push_back(std::to_string(x) + "," + std::to_string(y));
    return out;
  }
  static size_t count_of(PictureHandle p, uint32_t colour) { return pixels_of(p, colour).size(); }
  // The error numbers raised so far.
  static std::vector<int> errors() {
    std::vector<int> out;
    for (const auto& e : err_history()) out.push_back(e.number);
    return out;
  }
};

// Expects exactly these errors so far.
#define EXPECT_ERRORS(...) EXPECT_EQ(std::vector<int>(__VA_ARGS__), errors())

// ---- Handles and pictures ----

TEST_F(Gfx, NewPicturesHaveNegativeHandlesZeroPixelsAndDefaultText) {
  PictureHandle a = img_new(1920, 1080, 32);
  PictureHandle b = img_new(3, 2, 32);
  EXPECT_LT(a, -1);
  EXPECT_LT(b, -1);
  EXPECT_NE(a, b);
  Picture* p = gfx_picture(a);
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(1920, p->width);
  EXPECT_EQ(1080, p->height);
  EXPECT_EQ(240, p->columns());
  EXPECT_EQ(67, p->rows());
  EXPECT_EQ(66, p->text.regionBottom);
  EXPECT_EQ(0xFFFFFFFFu, p->text.foreground);
  EXPECT_EQ(0xFF000000u, p->text.background);
  for (uint32_t px : p->pixels) ASSERT_EQ(0u, px);
}

TEST_F(Gfx, BadSizesRaiseIllegalFunctionCall) {
  EXPECT_EQ(-1, img_new(0, 10, 32));
  EXPECT_EQ(-1, img_new(10, -1, 32));
  EXPECT_ERRORS({5, 5});
}

TEST_F(Gfx, HandlesThatNameNoPictureRaiseInvalidHandleAndChangeNothing) {
  PictureHandle p = fresh(4, 4);
  PictureHandle gone = img_new(4, 4, 32);
  img_free(gone);
  gfx_set_dest(gone);
  gfx_set_source(-12345);
  gfx_set_dest(7);  // no page 7
  img_free(gone);
  img_put(gone, p);
  EXPECT_EQ(p, gfx_dest());
  EXPECT_EQ(p, gfx_source());
  EXPECT_EQ(nullptr, gfx_picture(gone));
  EXPECT_ERRORS({258, 258, 258, 258, 258});
}

TEST_F(Gfx, ErrorsNameTheCallingRoutine) {
  img_free(0);
  gfx_set_dest(-999);
  auto history = err_history();
  ASSERT_EQ(2u, history.size());
  for (const auto& e : history) EXPECT_NE(std::string::npos, e.where.find("ErrorsNameTheCallingRoutine")) << e.where;
  EXPECT_EQ("Illegal function call", history[0].text);
  EXPECT_EQ("Invalid handle", history[1].text);
}

TEST_F(Gfx, FreeingTheDestinationOrSourceFallsBackToTheScreen) {
  PictureHandle p = fresh(4, 4);
  img_free(p);
  EXPECT_EQ(0, gfx_dest());
  EXPECT_EQ(0, gfx_source());
  img_free(0);  // a screen page
  EXPECT_ERRORS({5});
}

TEST_F(Gfx, FreeOffscreenKeepsOnlyTheScreenPicture) {
  PictureHandle shown = img_new(8, 8, 32);
  PictureHandle other = img_new(8, 8, 32);
  gfx_screen(shown);
  gfx_set_source(other);
  img_free_offscreen();
  EXPECT_NE(nullptr, gfx_picture(shown));
  EXPECT_EQ(nullptr, gfx_picture(other));
  EXPECT_EQ(shown, gfx_source());
}

// ---- Screen ----

TEST_F(Gfx, StartsOnTheTextScreenAndModeTwelveMakesAFreshPage) {
  EXPECT_EQ(SCREEN_MODE_TEXT, gfx_screen_mode());
  EXPECT_EQ(80, gfx_picture(0)->columns());
  EXPECT_EQ(25, gfx_picture(0)->rows());
  PictureHandle p = fresh(4, 4);
  gfx_screen(SCREEN_MODE_VGA16);
  Picture* page = gfx_picture(0);
  EXPECT_EQ(640, page->width);
  EXPECT_EQ(480, page->height);
  EXPECT_TRUE(page->indexed);
  EXPECT_EQ(29, page->text.regionBottom);
  EXPECT_EQ(15u, page->text.foreground);
  EXPECT_EQ(0u, page->text.background);
  EXPECT_EQ(0, gfx_dest());
  EXPECT_EQ(0, gfx_source());
  // The same mode again keeps the page, its contents and the selection.
  gfx_line(1, 1, 1, 1, 9);
  gfx_set_dest(p);
  gfx_screen(SCREEN_MODE_VGA16);
  EXPECT_EQ(page, gfx_picture(0));
  EXPECT_EQ(9u, page->pixels[641]);
  EXPECT_EQ(p, gfx_dest());
}

TEST_F(Gfx, APictureMadeTheScreenBecomesDestinationAndSourceOnce) {
  PictureHandle a = img_new(16, 16, 32);
  PictureHandle b = img_new(16, 16, 32);
  gfx_screen(a);
  EXPECT_EQ(-1, gfx_screen_mode());
  EXPECT_EQ(a, gfx_screen_handle());
  EXPECT_EQ(a, gfx_dest());
  EXPECT_EQ(a, gfx_source());
  gfx_set_dest(b);
  gfx_set_source(b);
  gfx_screen(a);  // already the screen: nothing at all changes
  EXPECT_EQ(b, gfx_dest());
  EXPECT_EQ(b, gfx_source());
  gfx_set_dest(0);  // 0 is the visible screen
  EXPECT_EQ(a, gfx_dest());
  gfx_screen(SCREEN_MODE_VGA16);  // a picture made the screen is not freed
  EXPECT_NE(nullptr, gfx_picture(a));
  EXPECT_EQ(0, gfx_screen_handle());
  img_free(a);
  EXPECT_ERRORS({});
}

TEST_F(Gfx, UnknownModeRaisesIllegalFunctionCall) {
  gfx_screen(3);
  EXPECT_EQ(SCREEN_MODE_TEXT, gfx_screen_mode());
  EXPECT_ERRORS({5});
}

TEST_F(Gfx, CaptureGivesOpaqueArgbOnlyWhenTheScreenChanged) {
  gfx_screen(SCREEN_MODE_VGA16);
  gfx_line(2, 0, 2, 0, 4);
  ScreenCapture frame;
  ASSERT_TRUE(gfx_capture(frame));
  EXPECT_TRUE(frame.changed.newSize);
  EXPECT_EQ(640, frame.width);
  EXPECT_EQ(480, frame.height);
  EXPECT_EQ(0xFFAA0000u, frame.argb[2]);
  EXPECT_EQ(0xFF000000u, frame.argb[3]);
  EXPECT_FALSE(gfx_capture(frame));
  PictureHandle off = fresh(4, 4);
  gfx_line(0, 0, 3, 3, RED);  // not the screen
  EXPECT_FALSE(gfx_capture(frame));
  gfx_screen(off);
  ASSERT_TRUE(gfx_capture(frame));
  EXPECT_TRUE(frame.changed.newSize);
  EXPECT_EQ(4, frame.width);
  EXPECT_EQ(RED, frame.argb[5]);
  EXPECT_EQ(0xFF000000u, frame.argb[1]);  // transparent black shows as black
  gfx_line(0, 2, 3, 2, RED);  // a change of one row at the same size
  ASSERT_TRUE(gfx_capture(frame));
  EXPECT_FALSE(frame.changed.newSize);
  EXPECT_EQ((std::vector<uint8_t>{0, 0, 1, 0}), frame.changed.flags);
}

// ---- Lines and boxes ----

struct LineCase {
  float x1, y1, x2, y2;
  int kind;
  std::vector<std::string> pixels;
};

TEST_F(Gfx, LinesAndBoxesRoundHalvesToEvenAndClip) {
  const LineCase cases[] = {
      {2, 1, 2, 1, LINE_PLAIN, {"2,1"}},                 // a point to itself
      {0.5f, 0.5f, 0.5f, 0.5f, LINE_PLAIN, {"0,0"}},     // halves to even: 0
      {1.5f, 2.5f, 1.5f, 2.5f, LINE_PLAIN, {"2,2"}},     // 2 and 2
      {-0.5f, 3.5f, -0.5f, 3.5f, LINE_PLAIN, {"0,4"}},   // -0 and 4
      {0, 0, 3, 1, LINE_PLAIN, {"0,0", "1,0", "2,1", "3,1"}},
      {3, 1, 0, 0, LINE_PLAIN, {"0,0", "1,0", "2,1", "3,1"}},  // same both ways
      {-5, 2, 20, 2, LINE_PLAIN, {"0,2", "1,2", "2,2", "3,2", "4,2", "5,2"}},
      {1, -9, 1, 1, LINE_PLAIN, {"1,0", "1,1"}},
      {1, 1, 2, 2, LINE_BOX, {"1,1", "2,1", "1,2", "2,2"}},  // both corners included
      {2.5f, 2, 0, 0, LINE_FILLED_BOX, {"0,0", "1,0", "2,0", "0,1", "1,1", "2,1", "0,2", "1,2", "2,2"}},
      {0, 0, 2, 2, LINE_BOX, {"0,0", "1,0", "2,0", "0,1", "2,1", "0,2", "1,2", "2,2"}},
      {4, 4, 9, 9, LINE_BOX, {"4,4", "5,4", "4,5"}},      // clipped at the right and bottom
      {-3, -3, 0, 0, LINE_FILLED_BOX, {"0,0"}},
      {7, 7, 9, 9, LINE_FILLED_BOX, {}},                  // wholly outside
      {-100000, 1e9f, 100000, -1e9f, LINE_PLAIN, {"0,0", "0,1", "0,2", "0,3", "0,4", "0,5"}},  // huge, clipped
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2 << " kind " << c.kind);
    PictureHandle p = fresh(6, 6);
    gfx_line(c.x1, c.y1, c.x2, c.y2, WHITE, c.kind);
    EXPECT_EQ(c.pixels, pixels_of(p, WHITE));
    img_free(p);
  }
}

TEST_F(Gfx, LinesReachBothEndsAndStepOnePixelAtATime) {
  PictureHandle p = fresh(64, 64);
  for (int end = 0; end < 64; end += 5) {
    gfx_cls();
    gfx_line(3, 60, 63, float(end), WHITE);
    EXPECT_EQ(WHITE, at(p, 3, 60));
    EXPECT_EQ(WHITE, at(p, 63, end));
    EXPECT_EQ(61u, count_of(p, WHITE)) << end;  // x-major: one pixel per column
  }
}

TEST_F(Gfx, AlphaOfTheColourDecidesReplaceLeaveOrBlend) {
  PictureHandle p = fresh(3, 1);
  gfx_line(0, 0, 2, 0, 0xFF204060u, LINE_PLAIN);
  gfx_line(0, 0, 0, 0, 0x00FFFFFFu);  // alpha 0 leaves
  gfx_line(1, 0, 1, 0, 0xFFFFFFFFu);  // alpha 255 replaces
  gfx_line(2, 0, 2, 0, 0x80FFFFFFu);  // others blend
  EXPECT_EQ(0xFF204060u, at(p, 0, 0));
  EXPECT_EQ(0xFFFFFFFFu, at(p, 1, 0));
  EXPECT_EQ(0xFF90A0B0u, at(p, 2, 0));
}

TEST_F(Gfx, ClsFillsWithTheBackgroundWithoutBlendingAndHomesTheCursor) {
  PictureHandle p = fresh(16, 32);
  gfx_picture(p)->text.row = 2;
  gfx_picture(p)->text.background = 0x00123456u;
  gfx_line(0, 0, 15, 31, WHITE, LINE_FILLED_BOX);
  gfx_cls();
  EXPECT_EQ(512u, count_of(p, 0x00123456u));
  EXPECT_EQ(1, gfx_picture(p)->text.row);
}

// ---- Circles ----

// Fills from the centre of a circle outline and reports whether the fill
// reached any pixel farther than radius + 1 from the centre (a leak).
static bool fill_leaks(PictureHandle p, double cx, double cy, double r) {
  gfx_cls();
  gfx_circle(cx, cy, r, WHITE);
  gfx_paint(float(std::round(cx)), float(std::round(cy)), RED, WHITE);
  Picture* pic = gfx_picture(p);
  long rx = std::lround(cx), ry = std::lround(cy);
  for (int y = 0; y < pic->height; ++y)
    for (int x = 0; x < pic->width; ++x)
      if (pic->pixels[size_t(y) * pic->width + x] == RED && std::hypot(x - rx, y - ry) > r + 1) return true;
  return false;
}

TEST_F(Gfx, CircleOutlinesAreClosedForAFourNeighbourFill) {
  PictureHandle p = fresh(420, 420);
  for (int r = 0; r <= 200; ++r) {
    ASSERT_FALSE(fill_leaks(p, 209, 209, r)) << "radius " << r;
    ASSERT_FALSE(fill_leaks(p, 209.5, 210.5, r)) << "half centre, radius " << r;
  }
  // Clipped by the edges, the inside still stays inside.
  for (double r : {5.0, 30.0, 150.0}) {
    ASSERT_FALSE(fill_leaks(p, 2, 3, r)) << r;
    ASSERT_FALSE(fill_leaks(p, 418.5, 419.5, r)) << r;
  }
}

TEST_F(Gfx, CircleCentreRoundsHalfAwayFromZeroAndRadiusZeroIsOnePixel) {
  PictureHandle p = fresh(8, 8);
  gfx_circle(2.5, 3.5, 0, WHITE);
  EXPECT_EQ(std::vector<std::string>{"3,4"}, pixels_of(p, WHITE));
  gfx_cls();
  gfx_circle(-0.5, 0.5, 0, WHITE);  // centre (-1, 1): outside
  EXPECT_EQ(0u, count_of(p, WHITE));
  gfx_circle(-0.5, 0.5, 1, WHITE);  // its right point (0, 1) shows
  EXPECT_EQ(std::vector<std::string>{"0,1"}, pixels_of(p, WHITE));
}

TEST_F(Gfx, TheSameCircleTouchesTheSamePixelsEveryTime) {
  PictureHandle p = fresh(200, 200);
  const double cases[][3] = {{100, 100, 50}, {100.5, 99.5, 37.25}, {10.7, 190.2, 60.5}, {0, 0, 120}};
  for (const auto& c : cases) {
    gfx_cls();
    gfx_circle(c[0], c[1], c[2], WHITE);
    EXPECT_GT(count_of(p, WHITE), 0u);
    gfx_circle(c[0], c[1], c[2], BLACK);
    EXPECT_EQ(0u, count_of(p, WHITE)) << c[0] << "," << c[1] << " r " << c[2];
  }
}

// ---- Flood fill ----

TEST_F(Gfx, PaintDoesNothingOutsideOrOnTheBorder) {
  PictureHandle p = fresh(10, 10);
  gfx_line(0, 5, 9, 5, WHITE);
  gfx_paint(-1, 2, RED, WHITE);
  gfx_paint(10, 2, RED, WHITE);
  gfx_paint(4, 5, RED, WHITE);
  EXPECT_EQ(0u, count_of(p, RED));
  gfx_paint(3.5f, 4.5f, RED, WHITE);  // rounds to (4, 4), above the line
  EXPECT_EQ(50u, count_of(p, RED));   // the upper half: the edges bound it
  gfx_cls();
  gfx_line(0, 4, 9, 4, WHITE);
  gfx_paint(2.5f, 4.5f, RED, WHITE);  // rounds to (2, 4): on the border
  EXPECT_EQ(0u, count_of(p, RED));
}

TEST_F(Gfx, PaintSpreadsThroughFillColouredPixelsAndComparesAllBits) {
  PictureHandle p = fresh(12, 6);
  gfx_line(5, 0, 5, 5, RED);          // a wall in the fill colour does not stop it
  gfx_line(8, 0, 8, 5, 0x80FFFFFFu);  // nor does white of another alpha
  gfx_line(10, 0, 10, 5, WHITE);      // the border does
  gfx_paint(0, 0, RED, WHITE);
  EXPECT_EQ(60u, count_of(p, RED));
  EXPECT_EQ(0u, at(p, 11, 3));
}

TEST_F(Gfx, PaintVisitsEachPixelOnceAndFollowsWindingPaths) {
  // A comb of walls leaves a winding corridor; a blended fill shows a pixel
  // painted twice as a different colour.
  PictureHandle p = fresh(21, 9);
  for (int x = 1; x < 21; x += 2) {
    if ((x / 2) % 2 == 0) gfx_line(float(x), 0, float(x), 7, WHITE);
    else gfx_line(float(x), 1, float(x), 8, WHITE);
  }
  gfx_paint(0, 8, 0x80FF0000u, WHITE);
  uint32_t once = blend_pixel(0x80FF0000u, 0);
  EXPECT_EQ(21u * 9 - count_of(p, WHITE), count_of(p, once));
}

TEST_F(Gfx, PaintLeavesNothingBehindForLaterFills) {
  // Whatever a fill keeps between calls must not stop a later one: the right
  // half is filled every 256th time, the left half in between.
  PictureHandle p = fresh(13, 9);
  for (int i = 0; i <= 512; ++i) {
    SCOPED_TRACE(i);
    gfx_cls();
    gfx_line(6, 0, 6, 8, WHITE);
    gfx_paint(i % 256 == 0 ? 10 : 2, 4, RED, WHITE);
    ASSERT_EQ(54u, count_of(p, RED));
  }
  // A fill in the border colour itself closes what it fills as it goes; it
  // still reaches the end of a winding corridor.
  gfx_cls();
  for (int x = 1; x < 13; x += 2) {
    if ((x / 2) % 2 == 0) gfx_line(float(x), 0, float(x), 7, WHITE);
    else gfx_line(float(x), 1, float(x), 8, WHITE);
  }
  gfx_paint(0, 8, WHITE, WHITE);
  EXPECT_EQ(13u * 9, count_of(p, WHITE));
}

TEST_F(Gfx, OpaqueAndBlendedFillsOnPicturesOfTwoSizesNeverStopEachOther) {
  // Every kind of fill works in the same kept buffers: opaque and blended
  // fills of the same area in turn, on a small and a larger picture, past
  // several rounds of marks; each fills exactly the left half.
  PictureHandle small = fresh(13, 9), large = fresh(31, 17);
  const uint32_t BLENDED = 0x80FF0000u;
  for (int i = 0; i < 600; ++i) {
    SCOPED_TRACE(i);
    bool big = i % 3 == 0, opaque = i % 2 == 0;
    PictureHandle p = big ? large : small;
    int w = big ? 31 : 13, h = big ? 17 : 9, wall = w / 2;
    gfx_set_dest(p);
    gfx_cls();
    const uint32_t background = at(p, 0, 0);
    gfx_line(float(wall), 0, float(wall), float(h - 1), WHITE);
    gfx_paint(0, float(h / 2), opaque ? RED : BLENDED, WHITE);
    ASSERT_EQ(size_t(wall * h), count_of(p, opaque ? RED : blend_pixel(BLENDED, background)));
    ASSERT_EQ(size_t(w * h - wall * h - h), count_of(p, background));
  }
}

TEST_F(Gfx, PaintWorksOnTheSixteenColourPage) {
  gfx_screen(SCREEN_MODE_VGA16);
  gfx_line(0, 10, 639, 10, 14);
  gfx_paint(5, 5, 1, 14);
  EXPECT_EQ(int64_t(1), gfx_point(639, 0));
  EXPECT_EQ(int64_t(0), gfx_point(0, 11));
}

// ---- Reading pixels and clearing a colour ----

TEST_F(Gfx, PointRoundsHalvesToEvenAndGivesMinusOneOutside) {
  PictureHandle p = fresh(4, 4);
  gfx_line(0, 0, 0, 0, 0xFF123456u);
  gfx_line(2, 2, 2, 2, RED);
  EXPECT_EQ(int64_t(0xFF123456u), gfx_point(0.5f, -0.5f));
  EXPECT_EQ(int64_t(RED), gfx_point(1.5f, 2.5f));
  EXPECT_EQ(int64_t(0), gfx_point(3, 3));
  EXPECT_EQ(int64_t(-1), gfx_point(3.5f, 0));  // rounds to 4
  EXPECT_EQ(int64_t(-1), gfx_point(0, -0.6f));
  // The source, not the destination, is read.
  PictureHandle q = img_new(4, 4, 32);
  gfx_set_dest(q);
  EXPECT_EQ(int64_t(RED), gfx_point(2, 2));
  (void)p;
}

TEST_F(Gfx, ClearColourMakesMatchingPixelsTransparentOnce) {
  PictureHandle p = fresh(3, 1);
  gfx_line(0, 0, 0, 0, BLACK);
  gfx_line(2, 0, 2, 0, 0xFF00FF00u);
  gfx_clear_color(0xFF000000u);
  EXPECT_EQ(0u, at(p, 0, 0));
  gfx_clear_color(0xFF00FF00u);
  EXPECT_EQ(0x0000FF00u, at(p, 2, 0));
  gfx_line(0, 0, 0, 0, BLACK);  // drawn afterwards: stays opaque
  EXPECT_EQ(BLACK, at(p, 0, 0));
}

// ---- Colours ----

TEST_F(Gfx, RgbIsOpaqueArgbOnPicturesAndTheNearestIndexOnThePage) {
  fresh(2, 2);
  EXPECT_EQ(0xFF102030u, gfx_rgb(16, 32, 48));
  EXPECT_EQ(0xFFFF00FFu, gfx_rgb(300, -5, 255));
  EXPECT_EQ(16u, gfx_red32(0xFF102030u));
  EXPECT_EQ(32u, gfx_green32(0xFF102030u));
  EXPECT_EQ(48u, gfx_blue32(0xFF102030u));
  gfx_screen(SCREEN_MODE_VGA16);
  const int cases[][4] = {
      {255, 0, 0, 4}, {150, 0, 200, 5}, {0, 0, 0, 0}, {255, 255, 255, 15}, {85, 85, 85, 8},
      {128, 128, 128, 7}, {0, 0, 85, 0}, {0, 0, 86, 1}, {999, 999, -1, 14},
  };
  for (const auto& c : cases) EXPECT_EQ(uint32_t(c[3]), gfx_rgb(c[0], c[1], c[2])) << c[0] << "," << c[1] << "," << c[2];
}

// ---- Copying pictures ----

TEST_F(Gfx, PutCombinesEachSourcePixelByItsAlpha) {
  PictureHandle src = fresh(4, 1);
  gfx_picture(src)->pixels = {0x00FFFFFFu, 0xFF00FF00u, 0x80FFFFFFu, 0xFFFF0000u};
  PictureHandle dst = fresh(4, 1);
  gfx_line(0, 0, 3, 0, 0xFF204060u);
  gfx_set_dest(src);
  img_put(src, dst);
  EXPECT_EQ(0xFF204060u, at(dst, 0, 0));
  EXPECT_EQ(0xFF00FF00u, at(dst, 1, 0));
  EXPECT_EQ(0xFF90A0B0u, at(dst, 2, 0));
  EXPECT_EQ(0xFFFF0000u, at(dst, 3, 0));
  EXPECT_EQ(src, gfx_dest());  // selection unchanged
  EXPECT_EQ(dst, gfx_source());
}

TEST_F(Gfx, PutStretchesToTheNearestPixelAndClipsTheRectangle) {
  PictureHandle src = fresh(2, 2);
  gfx_line(0, 0, 0, 0, 0xFF000001u);
  gfx_line(1, 0, 1, 0, 0xFF000002u);
  gfx_line(0, 1, 0, 1, 0xFF000003u);
  gfx_line(1, 1, 1, 1, 0xFF000004u);
  PictureHandle dst = fresh(4, 4);
  img_put(src, dst);
  const uint32_t whole[4][4] = {{1, 1, 2, 2}, {1, 1, 2, 2}, {3, 3, 4, 4}, {3, 3, 4, 4}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(0xFF000000u | whole[y][x], at(dst, x, y)) << x << "," << y;
  gfx_cls();
  img_put(2, -1, 6, 3, src);  // 4 x 4 rectangle, clipped at the top and right
  const uint32_t clipped[4][4] = {{0, 0, 1, 1}, {0, 0, 3, 3}, {0, 0, 3, 3}, {0, 0, 0, 0}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(clipped[y][x] ? 0xFF000000u | clipped[y][x] : BLACK, at(dst, x, y)) << x << "," << y;
  gfx_cls();
  img_put(-3, 1, 3, 7, src);  // 6 x 6, clipped at the left and bottom
  const uint32_t leftBottom[4][4] = {{0, 0, 0, 0}, {2, 2, 2, 0}, {2, 2, 2, 0}, {2, 2, 2, 0}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(BLACK | leftBottom[y][x], at(dst, x, y)) << x << "," << y;
}

TEST_F(Gfx, PutIntoTheWholeRectangleOfTheSameSizeCopiesPixelForPixel) {
  PictureHandle src = fresh(7, 5);
  for (size_t i = 0; i < 35; ++i) gfx_picture(src)->pixels[i] = 0xFF000000u | uint32_t(i);
  PictureHandle dst = fresh(7, 5);
  img_put(0, 0, 7, 5, src);
  EXPECT_EQ(gfx_picture(src)->pixels, gfx_picture(dst)->pixels);
  gfx_cls();
  img_put(7, 5, 0, 0, src);  // corners in either order
  EXPECT_EQ(gfx_picture(src)->pixels, gfx_picture(dst)->pixels);
}

TEST_F(Gfx, PutOfAPictureOntoItselfRaisesIllegalFunctionCall) {
  PictureHandle p = fresh(2, 2);
  gfx_line(0, 0, 0, 0, RED);
  img_put(p, p);
  img_put(0, 0, 1, 1, p);
  EXPECT_EQ(RED, at(p, 0, 0));
  EXPECT_ERRORS({5, 5});
}

TEST_F(Gfx, PutBetweenThePageAndPicturesGoesThroughThePalette) {
  gfx_screen(SCREEN_MODE_VGA16);
  gfx_line(0, 0, 0, 0, 4);
  PictureHandle pic = img_new(640, 480, 32);
  img_put(0, pic);
  EXPECT_EQ(0xFFAA0000u, at(pic, 0, 0));
  gfx_set_dest(pic);
  gfx_line(1, 0, 1, 0, 0xFFFFFF55u);
  gfx_line(2, 0, 2, 0, 0xFF0000AAu);
  gfx_picture(pic)->pixels[3] = 0;  // transparent: leaves the page alone
  gfx_set_dest(0);
  gfx_line(3, 0, 3, 0, 9);
  img_put(pic, 0);
  EXPECT_EQ(int64_t(14), gfx_point(1, 0));
  EXPECT_EQ(int64_t(1), gfx_point(2, 0));
  EXPECT_EQ(int64_t(9), gfx_point(3, 0));
}

// ---- Passes in blocks ----

// The long passes go in blocks the compiler turns into vector instructions:
// 16 pixels for clearing a colour, for the fill of gfx_cls and of flood-fill
// runs, and for same-size copies; 8 for finding where a flood-fill run ends.
// Each pass is checked against its plain per-pixel rule, written out here,
// on rows of lengths around and across the blocks.

enum class Row { OPAQUE, TRANSPARENT, MIXED };
constexpr uint32_t KEY = 0x123456u;  // the colour cleared

// A row pixel: opaque or transparent, or in runs of 37 of alpha 255, 0, 128
// and 1 (so that a long row has whole opaque and whole transparent blocks,
// blocks all but invisible, and blocks that mix them); one colour in three
// is KEY, none is white.
uint32_t row_pixel(Row kind, int x) {
  const uint32_t rgb = (x % 3 == 0) ? KEY : (uint32_t(x) * 2654435761u >> 8) & 0x7FFFFFu;
  static const uint32_t runs[4] = {255, 0, 128, 1};
  const uint32_t alpha = kind == Row::OPAQUE ? 255 : kind == Row::TRANSPARENT ? 0 : runs[(x / 37) % 4];
  return alpha << 24 | rgb;
}

// A source colour over a destination pixel: alpha 255 replaces, 0 leaves,
// others mix each channel by alpha / 255 and composite the alphas, rounded.
uint32_t over(uint32_t source, uint32_t destination) {
  const uint32_t a = source >> 24;
  if (a == 255) return source;
  if (a == 0) return destination;
  auto mix = [a](uint32_t s, uint32_t d) { return uint32_t(std::lround((s * a + d * (255 - a)) / 255.0)); };
  const uint32_t outAlpha = a + uint32_t(std::lround((destination >> 24) * (255 - a) / 255.0));
  return outAlpha << 24 | mix(source >> 16 & 255, destination >> 16 & 255) << 16 |
         mix(source >> 8 & 255, destination >> 8 & 255) << 8 | mix(source & 255, destination & 255);
}

// Where two pixel rows first differ, as a readable line ("" when they agree).
std::string first_difference(const PixelBuffer& seen, const std::vector<uint32_t>& wanted) {
  if (seen.size() != wanted.size()) return "length " + std::to_string(seen.size());
  for (size_t x = 0; x < seen.size(); ++x) {
    if (seen[x] != wanted[x]) {
      char line[80];
      std::snprintf(line, sizeof line, "pixel %zu is %08X, not %08X", x, seen[x], wanted[x]);
      return line;
    }
  }
  return "";
}

TEST_F(Gfx, BlockPassesAgreeWithThePerPixelRulesAtEveryLength) {
  const int lengths[] = {1, 7, 8, 9, 15, 16, 17, 31, 33, 1920, 1921};
  std::vector<PassVariant> variants = {PassVariant::BASELINE};
  if (gfx_use_clear_variant(PassVariant::AVX2)) variants.push_back(PassVariant::AVX2);
  for (int n : lengths) {
    for (Row kind : {Row::OPAQUE, Row::TRANSPARENT, Row::MIXED}) {
      SCOPED_TRACE("length " + std::to_string(n) + ", row kind " + std::to_string(int(kind)));
      std::vector<uint32_t> row(static_cast<size_t>(n)), wanted(static_cast<size_t>(n));
      for (int x = 0; x < n; ++x) row[size_t(x)] = row_pixel(kind, x);
      PictureHandle p = fresh(n, 1);
      Picture& pic = *gfx_picture(p);

      // Clearing a colour, in each variant: KEY's pixels lose their alpha.
      for (PassVariant variant : variants) {
        ASSERT_TRUE(gfx_use_clear_variant(variant));
        pic.pixels.assign(row.begin(), row.end());
        gfx_clear_color(0xFF000000u | KEY);
        for (int x = 0; x < n; ++x) {
          const uint32_t c = row[size_t(x)];
          wanted[size_t(x)] = (c & 0xFFFFFFu) == KEY ? c & 0xFFFFFFu : c;
        }
        EXPECT_EQ("", first_difference(pic.pixels, wanted)) << "clear colour, variant " << int(variant);
      }

      // gfx_cls: the background in every pixel, whatever its alpha.
      pic.pixels.assign(row.begin(), row.end());
      pic.text.background = row_pixel(kind, 1) ^ 0x00FFFFFFu;
      gfx_cls();
      wanted.assign(size_t(n), pic.text.background);
      EXPECT_EQ("", first_difference(pic.pixels, wanted)) << "cls";

      // A same-size copy of the row onto a row of other colours, some of
      // them partly transparent.
      PictureHandle source = img_new(n, 1, 32);
      gfx_picture(source)->pixels.assign(row.begin(), row.end());
      for (int x = 0; x < n; ++x) {
        const uint32_t under = (x % 5 == 0 ? 0x40000000u : 0xFF000000u) | (uint32_t(x) * 40503u & 0xFFFFFFu);
        pic.pixels[size_t(x)] = under;
        wanted[size_t(x)] = over(row[size_t(x)], under);
      }
      img_put(source, p);
      EXPECT_EQ("", first_difference(pic.pixels, wanted)) << "copy";
      img_free(source);

      // A flood fill from the left end of the row to a border just past it,
      // opaque, in the border colour itself, and half transparent.
      p = fresh(n + 1, 1);
      Picture& wide = *gfx_picture(p);
      for (uint32_t fill : {RED, WHITE, 0x80FF0000u}) {
        wide.pixels.assign(row.begin(), row.end());
        wide.pixels.push_back(WHITE);
        gfx_paint(0, 0, fill, WHITE);
        wanted.resize(size_t(n) + 1);
        for (int x = 0; x < n; ++x) wanted[size_t(x)] = over(fill, row[size_t(x)]);
        wanted[size_t(n)] = WHITE;
        EXPECT_EQ("", first_difference(wide.pixels, wanted)) << "flood fill " << std::hex << fill;
      }
    }
  }
  gfx_use_clear_variant(PassVariant::BEST);
}

// ---- Loading and saving ----

// Game file names are relative to the game folder (absolute ones are
// refused), so the pictures are written into the temporary folder and the
// test works there.
static std::string temp_path(const std::string& name) {
  std::filesystem::current_path(::testing::TempDir());
  return "gfx_test_" + name;
}

static void write_bytes(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

TEST_F(Gfx, SavedPngLoadsBackAsTheSamePixels) {
  PictureHandle p = fresh(5, 3);
  gfx_line(0, 0, 4, 2, 0xFF123456u, LINE_FILLED_BOX);
  gfx_line(1, 1, 1, 1, 0xFFABCDEFu);
  std::string path = temp_path("roundtrip.png");
  ASSERT_TRUE(img_save_png(p, path));
  PictureHandle q = img_load(path);
  ASSERT_LT(q, -1);
  EXPECT_EQ(gfx_picture(p)->pixels, gfx_picture(q)->pixels);
  EXPECT_EQ(5, gfx_picture(q)->width);
  EXPECT_FALSE(img_save_png(-999, path));
  // A write that fails (no room) is reported, not taken for a saved picture.
  EXPECT_FALSE(img_save_png(p, "/dev/full"));
}

TEST_F(Gfx, JpegAndBmpFilesLoadByTheirFirstBytes) {
  // An 8 x 8 JPEG of one colour.
  std::vector<unsigned char> rgb(8 * 8 * 3);
  for (size_t i = 0; i < rgb.size(); i += 3) rgb[i] = 200, rgb[i + 1] = 100, rgb[i + 2] = 50;
  tjhandle tj = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long jpegSize = 0;
  ASSERT_EQ(0, tjCompress2(tj, rgb.data(), 8, 0, 8, TJPF_RGB, &jpeg, &jpegSize, TJSAMP_444, 95, 0));
  std::vector<unsigned char> bytes(jpeg, jpeg + jpegSize);
  tjFree(jpeg);
  tjDestroy(tj);
  write_bytes(temp_path("a.jpg"), bytes);
  PictureHandle j = img_load(temp_path("a.jpg"));
  ASSERT_LT(j, -1);
  uint32_t c = gfx_picture(j)->pixels[27];
  EXPECT_EQ(255u, c >> 24);
  EXPECT_NEAR(200, int(gfx_red32(c)), 3);
  EXPECT_NEAR(100, int(gfx_green32(c)), 3);
  EXPECT_NEAR(50, int(gfx_blue32(c)), 3);
  // A JPEG cut short does not load.
  bytes.resize(bytes.size() / 2);
  write_bytes(temp_path("cut.jpg"), bytes);
  EXPECT_EQ(-1, img_load(temp_path("cut.jpg")));
  // A BMP.
  ASSERT_TRUE(stbi_write_bmp(temp_path("a.bmp").c_str(), 8, 8, 3, rgb.data()));
  PictureHandle b = img_load(temp_path("a.bmp"));
  ASSERT_LT(b, -1);
  EXPECT_EQ(0xFFC86432u, gfx_picture(b)->pixels[63]);
}

TEST_F(Gfx, MissingOrUndecodableFilesGiveMinusOneWithoutAnError) {
  write_bytes(temp_path("junk.png"), {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 1, 2, 3});
  write_bytes(temp_path("empty"), {});
  write_bytes(temp_path("text"), {'h', 'e', 'l', 'l', 'o'});
  EXPECT_EQ(-1, img_load(temp_path("junk.png")));
  EXPECT_EQ(-1, img_load(temp_path("empty")));
  EXPECT_EQ(-1, img_load(temp_path("text")));
  EXPECT_EQ(-1, img_load(temp_path("no such file.jpg")));
  // A 57-byte BMP whose header claims 60000 x 60000 pixels is refused from
  // its header, before 14 GB are asked for.
  std::vector<unsigned char> huge = {'B', 'M', 57, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0};
  for (uint32_t v : {60000u, 60000u}) {
    for (int shift = 0; shift < 32; shift += 8) huge.push_back((v >> shift) & 255);
  }
  huge.insert(huge.end(), {1, 0, 24, 0});
  huge.resize(57, 0);
  write_bytes(temp_path("huge.bmp"), huge);
  EXPECT_EQ(-1, img_load(temp_path("huge.bmp")));
  EXPECT_ERRORS({});
}

}  // namespace
