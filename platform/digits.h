// Digits and the "&H" / "&O" number bases, shared by the number readers of
// files and of line input.
#pragma once
#include <cstddef>
#include <string_view>

inline bool is_decimal_digit(char c) { return c >= '0' && c <= '9'; }

// 0 to base - 1, or -1 when c is no digit of that base (either letter case).
inline int digit_value(char c, int base) {
  int v = -1;
  if (c >= '0' && c <= '9') v = c - '0';
  else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
  else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
  return v < base ? v : -1;
}

// The base that the letter after "&" selects: 16 for H, 8 for O (either
// letter case), 0 for any other.
inline int ampersand_base(char letter) {
  if (letter == 'H' || letter == 'h') return 16;
  if (letter == 'O' || letter == 'o') return 8;
  return 0;
}

// The digits of that base at the start of text, up to the first other
// character: their value and how many there were.
inline std::size_t read_digits(std::string_view text, int base, long double& value) {
  value = 0;
  std::size_t count = 0;
  for (int d; count < text.size() && (d = digit_value(text[count], base)) >= 0; count++) value = value * base + d;
  return count;
}
