// Text printing: cells and colours, wrapping, the pending line end, scrolling
// of the print region, control codes, fitting and print zones, the cursor and
// colour rules, and the font itself. Rows are read back with screen_row_text.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "platform/err.h"
#include "platform/gfx.h"
#include "platform/picture.h"
#include "platform/time.h"
#include "platform/txt.h"
#include "tests/support/screen_text.h"

namespace {

class Txt : public ::testing::Test {
 protected:
  void SetUp() override {
    gfx_reset();
    err_reset();
  }
  void TearDown() override { time_use_virtual(false); }
  // A picture of `columns` x `rows` cells made the destination.
  PictureHandle cells(int columns, int rows) {
    PictureHandle p = img_new(columns * 8, rows * 16, 32);
    gfx_set_dest(p);
    return p;
  }
  static TextState& text(PictureHandle p) { return gfx_picture(p)->text; }
  static std::vector<std::string> rows(PictureHandle p) { return screen_text(p); }
  static std::vector<int> errors() {
    std::vector<int> out;
    for (const auto& e : err_history()) out.push_back(e.number);
    return out;
  }
};

using Rows = std::vector<std::string>;

TEST_F(Txt, CharactersFillTheirCellsInForegroundAndBackgroundWithoutBlending) {
  PictureHandle p = cells(4, 2);
  gfx_line(0, 0, 31, 31, 0xFF00FF00u, LINE_FILLED_BOX);
  txt_color(0x00FFFFFFu, 0x80000000u);
  txt_print("A", false);
  Picture* pic = gfx_picture(p);
  const uint8_t* glyph = txt_glyph('A');
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 8; ++x)
      ASSERT_EQ((glyph[y] & (0x80 >> x)) ? 0x00FFFFFFu : 0x80000000u, pic->pixels[size_t(y) * 32 + x]) << x << "," << y;
  EXPECT_EQ(0xFF00FF00u, pic->pixels[8]);  // the next cell untouched
  EXPECT_EQ(2, text(p).column);
}

TEST_F(Txt, TextWrapsAtTheRightEdgeAndTheLastColumnLeavesTheLineEndPending) {
  struct Case {
    std::vector<std::pair<std::string, bool>> prints;
    Rows rows;
    int row, column;
  };
  const Case cases[] = {
      {{{"HELLO", false}}, {"HELLO", "", "", ""}, 1, 6},
      {{{"HELLO", true}, {"X", false}}, {"HELLO", "X", "", ""}, 2, 2},
      {{{"ABCDEFGHIJKL", false}}, {"ABCDEFGHIJ", "KL", "", ""}, 2, 3},
      // The last column: a line end moves on once, text goes on the next row.
      {{{"ABCDEFGHIJ", true}, {"X", false}}, {"ABCDEFGHIJ", "X", "", ""}, 2, 2},
      {{{"ABCDEFGHIJ", false}, {"", true}, {"X", false}}, {"ABCDEFGHIJ", "X", "", ""}, 2, 2},
      {{{"ABCDEFGHIJ", false}, {"X", false}}, {"ABCDEFGHIJ", "X", "", ""}, 2, 2},
      {{{"", true}, {"", true}, {"X", false}}, {"", "", "X", ""}, 3, 2},
      // Below the print region (rows 1 to 3) the region scrolls.
      {{{"1", true}, {"2", true}, {"3", true}, {"4", false}}, {"2", "3", "4", ""}, 3, 2},
      {{{"1", true}, {"2", true}, {"ABCDEFGHIJKLMNOPQRSTU", false}}, {"ABCDEFGHIJ", "KLMNOPQRST", "U", ""}, 3, 2},
  };
  for (const auto& c : cases) {
    PictureHandle p = cells(10, 4);
    for (const auto& [t, end] : c.prints) txt_print(t, end);
    SCOPED_TRACE(c.prints.front().first);
    EXPECT_EQ(c.rows, rows(p));
    EXPECT_EQ(c.row, text(p).row);
    if (!text(p).lineEndPending) {
      EXPECT_EQ(c.column, text(p).column);
    }
    img_free(p);
  }
}

TEST_F(Txt, ScrollingMovesOnlyThePrintRegionAndFillsWithTheBackground) {
  PictureHandle p = cells(10, 4);
  txt_locate(4, 1);
  txt_print("BOTTOM", false);
  txt_locate(1, 1);
  txt_print("ONE");
  txt_print("TWO");
  txt_color(0xFFFFFFFFu, 0xFF0000FFu);
  txt_print("THREE");
  EXPECT_EQ((Rows{"TWO", "THREE", "", "BOTTOM"}), rows(p));
  EXPECT_EQ(0xFF0000FFu, gfx_picture(p)->pixels[size_t(2 * 16) * 80 + 40]);  // freed row in the background
  // A line end on the last row scrolls the region and comes back into it.
  txt_locate(4, 7);
  txt_print("!");
  EXPECT_EQ((Rows{"THREE", "", "", "BOTTOM!"}), rows(p));
  EXPECT_EQ(3, text(p).row);
}

TEST_F(Txt, ControlCodesActInsteadOfDrawing) {
  struct Case {
    std::string text;
    Rows rows;
    int row, column;
  };
  const Case cases[] = {
      {"A\tB", {"A       B", "", "", ""}, 1, 10},
      {"\t\tX", {"                X", "", "", ""}, 1, 18},
      {"AB\nC\rD", {"AB", "C", "D", ""}, 3, 2},
      {"ABC\x0bZ", {"ZBC", "", "", ""}, 1, 2},
      {"ABC\x0cZ", {"Z", "", "", ""}, 1, 2},
      {"AB\x1d\x1dX\x1cY", {"XBY", "", "", ""}, 1, 4},           // left, left, right
      {"A\x1f\x1f\x1f\x1f" "B\x1e" "C", {"A", "  C", " B", ""}, 2, 4},  // down stops at row 3
      {"\x1e\x1d" "Q", {"Q", "", "", ""}, 1, 2},                   // up and left stop at the edge
      {std::string("\x1a\x1b\x1d", 3), {"\x1a\x1b", "", "", ""}, 1, 2},  // arrows are glyphs
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    PictureHandle p = cells(20, 4);
    txt_print(c.text, false);
    EXPECT_EQ(c.rows, rows(p));
    EXPECT_EQ(c.row, text(p).row);
    EXPECT_EQ(c.column, text(p).column);
    img_free(p);
  }
}

TEST_F(Txt, BellWaitsAQuarterSecond) {
  time_use_virtual(true, 1000);
  cells(10, 4);
  double before = time_now();
  txt_print("\a\a", false);
  EXPECT_NEAR(0.5, time_now() - before, 1e-6);
}

TEST_F(Txt, ArrowsAndTheLeftRightArrowHaveTheirShapes) {
  // 26 points right: its widest row reaches the right; 27 mirrors it.
  const uint8_t* right = txt_glyph(26);
  const uint8_t* left = txt_glyph(27);
  int rightBits = 0, leftBits = 0;
  for (int r = 0; r < 16; ++r) {
    uint8_t mirrored = 0;
    for (int b = 0; b < 8; ++b)
      if (right[r] & (1 << b)) mirrored |= uint8_t(0x80 >> b);
    EXPECT_EQ(mirrored, left[r]) << r;
    rightBits += __builtin_popcount(right[r]);
    leftBits += __builtin_popcount(left[r]);
  }
  EXPECT_GT(rightBits, 8);
  EXPECT_EQ(rightBits, leftBits);
  // 29 (left-right) is symmetric; 0 and 32 are blank; 'A' is not.
  for (int r = 0; r < 16; ++r) {
    uint8_t g = txt_glyph(29)[r], mirrored = 0;
    for (int b = 0; b < 8; ++b)
      if (g & (1 << b)) mirrored |= uint8_t(0x80 >> b);
    EXPECT_EQ(mirrored, g);
    EXPECT_EQ(0, txt_glyph(0)[r]);
    EXPECT_EQ(0, txt_glyph(' ')[r]);
  }
  int distinct = 0;
  for (int c = 1; c < 256; ++c) distinct += std::memcmp(txt_glyph(uint8_t(c)), txt_glyph(uint8_t(c - 1)), 16) != 0;
  EXPECT_GT(distinct, 240);  // every code has its own glyph, bar the few blanks
}

TEST_F(Txt, FitMovesToTheNextRowOnlyWhenTheTextWouldPassTheEdge) {
  struct Case {
    int column;
    std::string text;
    int row, columnAfter;
  };
  const Case cases[] = {
      {1, std::string(30, 'X'), 2, 1},  // at column 1 it never moves
      {5, "123456", 2, 5},              // ends in column 10: fits
      {5, "1234567", 3, 1},             // would reach column 11
      {10, "1", 2, 10},
      {10, "", 2, 10},
  };
  for (const auto& c : cases) {
    PictureHandle p = cells(10, 4);
    txt_locate(2, c.column);
    txt_print_fit(c.text);
    EXPECT_EQ(c.row, text(p).row) << c.column << " " << c.text;
    EXPECT_EQ(c.columnAfter, text(p).column) << c.column << " " << c.text;
    img_free(p);
  }
  // At the bottom of the region it scrolls as printing does.
  PictureHandle p = cells(10, 4);
  txt_print("A");
  txt_print("B");
  txt_print("CCCCCCCC", false);
  txt_print_fit("DDD");
  txt_print("DDD", false);
  EXPECT_EQ((Rows{"B", "CCCCCCCC", "DDD", ""}), rows(p));
}

TEST_F(Txt, TabAdvancesToTheNextFourteenColumnZone) {
  gfx_screen(SCREEN_MODE_VGA16);  // 80 columns: zones at 1, 15, 29, 43, 57
  struct Case {
    int column;
    int row, columnAfter;
  };
  const Case cases[] = {{1, 1, 15}, {2, 1, 15}, {14, 1, 15}, {15, 1, 29}, {43, 1, 57}, {57, 2, 1}, {58, 2, 1}, {80, 2, 1}};
  for (const auto& c : cases) {
    txt_locate(1, c.column);
    txt_print_tab();
    EXPECT_EQ(c.row, gfx_picture(0)->text.row) << c.column;
    EXPECT_EQ(c.columnAfter, gfx_picture(0)->text.column) << c.column;
  }
  // The blanks are printed in the current colours.
  gfx_line(0, 0, 639, 15, 14, LINE_FILLED_BOX);
  txt_color(15, 4);
  txt_locate(1, 1);
  txt_print("AB", false);
  txt_print_tab();
  txt_print("C", false);
  EXPECT_EQ("AB            C", screen_row_text(0, 1));
  EXPECT_EQ(int64_t(4), gfx_point(13 * 8 + 3, 8));   // column 14 blank in background 4
  EXPECT_EQ(int64_t(14), gfx_point(15 * 8 + 3, 8));  // column 16 untouched
  // After the last column, the zone starts on the next row.
  txt_locate(3, 1);
  txt_print(std::string(80, '-'), false);
  txt_print_tab();
  EXPECT_EQ(4, gfx_picture(0)->text.row);
  EXPECT_EQ(1, gfx_picture(0)->text.column);
}

TEST_F(Txt, LocateAcceptsEveryRowAndColumnAndRejectsTheRest) {
  PictureHandle p = img_new(1920, 1080, 32);
  gfx_set_dest(p);
  txt_locate(67, 240);  // the last row lies below the print region
  EXPECT_EQ(67, text(p).row);
  EXPECT_EQ(240, text(p).column);
  const int bad[][2] = {{0, 1}, {68, 1}, {1, 0}, {1, 241}, {-1, -1}};
  for (const auto& b : bad) txt_locate(b[0], b[1]);
  EXPECT_EQ(67, text(p).row);
  EXPECT_EQ(240, text(p).column);
  EXPECT_EQ((std::vector<int>{5, 5, 5, 5, 5}), errors());
}

TEST_F(Txt, ColoursAreIndicesOnThePageAndAnyValueOnPictures) {
  gfx_screen(SCREEN_MODE_VGA16);
  txt_color(14, 1);
  txt_color(16);
  txt_color(3, -1);
  txt_color(-1, 3);
  EXPECT_EQ(14u, gfx_picture(0)->text.foreground);
  EXPECT_EQ(1u, gfx_picture(0)->text.background);
  txt_color(2);
  EXPECT_EQ(2u, gfx_picture(0)->text.foreground);
  EXPECT_EQ(1u, gfx_picture(0)->text.background);
  EXPECT_EQ((std::vector<int>{5, 5, 5}), errors());
  PictureHandle p = cells(4, 4);
  txt_color(0x12345678, 0xFFFFFFFFLL);
  EXPECT_EQ(0x12345678u, text(p).foreground);
  EXPECT_EQ(0xFFFFFFFFu, text(p).background);
  gfx_cls();
  EXPECT_EQ(int64_t(-1), int64_t(int32_t(gfx_picture(p)->pixels[0])));
}

TEST_F(Txt, EachPictureKeepsItsOwnTextState) {
  PictureHandle a = cells(10, 4);
  txt_print("AAA", false);
  PictureHandle b = cells(10, 4);
  txt_print("B");
  gfx_set_dest(a);
  txt_print("A");
  EXPECT_EQ((Rows{"AAAA", "", "", ""}), rows(a));
  EXPECT_EQ((Rows{"B", "", "", ""}), rows(b));
  EXPECT_EQ(2, text(a).row);
}

TEST_F(Txt, RowsReadBackInAnyColoursAndMarkCellsThatAreNoGlyph) {
  PictureHandle p = cells(30, 3);
  txt_print("USE THIS STAGE (Y/N)?");
  txt_color(0xFF000000u, 0xFFFFFFFFu);  // inverse
  txt_print("Inverse 123", false);
  txt_color(0xFFFF0000u, 0xFF00FF00u);
  txt_print(std::string("\x01\xb0", 2), false);
  gfx_line(0, 40, 0, 40, 0xFF0000FFu);  // a cell of three colours
  gfx_line(2, 40, 2, 40, 0xFFFFFFFFu);
  gfx_line(8, 32, 8, 32, 0xFFFFFFFFu);  // a pattern that is no glyph
  EXPECT_EQ("USE THIS STAGE (Y/N)?", screen_row_text(p, 1));
  EXPECT_EQ(std::string("Inverse 123\x01\xb0"), screen_row_text(p, 2));
  std::string third = screen_row_text(p, 3);
  ASSERT_EQ(2u, third.size());
  EXPECT_EQ(SCREEN_TEXT_UNKNOWN, third[0]);
  EXPECT_EQ(SCREEN_TEXT_UNKNOWN, third[1]);
  EXPECT_EQ("", screen_row_text(p, 4));
}

}  // namespace
