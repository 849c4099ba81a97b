// The number-to-text forms: integer (blank or "-", then the digits), single
// precision (7 significant digits, "E" exponents) and double precision (16
// significant digits, or 15 when the sixteenth comes out as 9, "D" exponents).
#include "platform/numtext.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

std::string numtext_int(int64_t value) {
  return value < 0 ? std::to_string(value) : " " + std::to_string(value);
}

// The value rounded to `digits` significant digits, as the digit string
// without trailing zeros and the decimal exponent of its first digit.
static void significant_digits(double magnitude, int digits, std::string& mantissa, int& exponent) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*e", digits - 1, magnitude);
  // buf is "d.ddddde+XX"
  const char* e = std::strchr(buf, 'e');
  exponent = std::atoi(e + 1);
  mantissa.assign(1, buf[0]);
  for (const char* c = buf + 2; c < e; ++c) mantissa += *c;
  while (mantissa.size() > 1 && mantissa.back() == '0') mantissa.pop_back();
}

// Builds either form from the digits: exponent form from `exponentFrom` on or
// when the last digit lies more than `smallest` places below the units.
static std::string format_number(bool negative, const std::string& digits, int e, int exponentFrom,
                                 int smallest, char exponentLetter) {
  std::string out = negative ? "-" : " ";
  const int s = int(digits.size());
  if (e >= exponentFrom || e - s < smallest) {
    out += digits[0];
    if (s > 1) out += "." + digits.substr(1);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%c%c%02d", exponentLetter, e < 0 ? '-' : '+', std::abs(e));
    return out + buf;
  }
  if (e >= 0) {
    std::string whole = digits.substr(0, std::min<size_t>(size_t(e) + 1, digits.size()));
    whole.append(size_t(e) + 1 - whole.size(), '0');
    out += whole;
    if (s > e + 1) out += "." + digits.substr(size_t(e) + 1);
    return out;
  }
  return out + "." + std::string(size_t(-e - 1), '0') + digits;
}

static std::string non_finite(double value) {
  if (std::isnan(value)) return " NAN";
  return value < 0 ? "-INF" : " INF";
}

std::string numtext_single(float value) {
  if (value == 0) return " 0";
  if (!std::isfinite(value)) return non_finite(value);
  std::string digits;
  int e = 0;
  significant_digits(std::fabs(double(value)), 7, digits, e);
  return format_number(value < 0, digits, e, 7, -8, 'E');
}

std::string numtext_double(double value) {
  if (value == 0) return " 0";
  if (!std::isfinite(value)) return non_finite(value);
  std::string digits;
  int e = 0;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15e", std::fabs(value));
  // A sixteenth digit of 9 is binary noise ("434.9999999999999"): use 15.
  significant_digits(std::fabs(value), buf[16] == '9' ? 15 : 16, digits, e);
  return format_number(value < 0, digits, e, 16, -17, 'D');
}
