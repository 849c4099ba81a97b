// The three number-to-text forms against tables of values and their texts.
#include <gtest/gtest.h>
#include <cstdint>
#include "platform/numtext.h"

namespace {

// INT64_MIN is the edge here: its magnitude does not fit in int64_t, so negating the value before
// taking its digits would overflow.
TEST(NumText, IntegerFormIsABlankOrMinusThenTheDigits) {
  const std::pair<int64_t, const char*> cases[] = {
      {0, " 0"}, {5, " 5"}, {-12, "-12"}, {32767, " 32767"}, {-32768, "-32768"}, {INT64_MIN, "-9223372036854775808"},
  };
  // The expected text is a char pointer, so the function has to return a string object: EXPECT_EQ
  // on two char pointers compares addresses.
  for (const auto& [value, text] : cases) EXPECT_EQ(text, numtext_int(value)) << value;
}

// With e the decimal exponent and s the digits left once trailing zeros go, small values stay
// plain down to e - s = -8, seven decimals: 1e-7 gives -7 - 1 = -8, 1.5e-7 gives -7 - 2 = -9. From
// 1E+07 up the exponent form is used, however few the digits.
TEST(NumText, SingleFormHasSevenSignificantDigits) {
  const std::pair<float, const char*> cases[] = {
      {0.0f, " 0"},
      {-0.0f, " 0"},
      {2119.0f, " 2119"},
      {0.5f, " .5"},
      {-0.25f, "-.25"},
      {12345678.0f, " 1.234568E+07"},
      {9999999.0f, " 9999999"},
      {10000000.0f, " 1E+07"},
      {9.99999951e-5f, " .0001"},       // rounds up into the next power of ten
      {1234.5f, " 1234.5"},
      {0.1f, " .1"},
      {1.0f / 3.0f, " .3333333"},
      {-2.0f / 3.0f, "-.6666667"},
      {0.02f, " .02"},
      {1e-7f, " .0000001"},             // e - s = -8: still plain
      {1.5e-7f, " 1.5E-07"},            // e - s = -9
      {1e-8f, " 1E-08"},
      {123456.7f, " 123456.7"},
      {1.06f, " 1.06"},
      {3.4e38f, " 3.4E+38"},
      {1.17549435e-38f, " 1.175494E-38"},
      {100.0f, " 100"},
      {-1.0f, "-1"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(text, numtext_single(value)) << value;
}

// 434.99999999999994 cut to sixteen digits ends in 9, so it is rounded again to fifteen and prints
// as 435. Plain decimals reach sixteen places here, and the exponent letter is D.
TEST(NumText, DoubleFormHasSixteenDigitsOrFifteenWhenTheSixteenthIsNine) {
  const std::pair<double, const char*> cases[] = {
      {0.0, " 0"},
      {2119.0, " 2119"},
      {0.5, " .5"},
      {-0.25, "-.25"},
      {10000.0, " 10000"},              // whole dollar amounts
      {10600.0, " 10600"},
      {123456789012.0, " 123456789012"},
      {9999999999999998.0, " 9999999999999998"},
      {1e16, " 1D+16"},
      {12345678901234567890.0, " 1.234567890123457D+19"},
      {0.1 + 0.2, " .3"},               // .3000000000000000444: sixteen digits give .3
      {4.35 * 100, " 435"},             // 434.99999999999994: the sixteenth digit is 9
      {1.0 / 3.0, " .3333333333333333"},
      {2.0 / 3.0, " .6666666666666666"},
      {1e-16, " .0000000000000001"},     // e - s = -17: still plain
      {1e-17, " 1D-17"},
      {1.5e-17, " 1.5D-17"},
      {1e-300, " 1D-300"},
      {-1.25e100, "-1.25D+100"},
      {double(1.06f), " 1.059999942779541"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(text, numtext_double(value)) << value;
}

}  // namespace
