// The value of a digit in base 8, 10 or 16, shared by the number readers of
// files and of line input.
#pragma once

// 0 to base - 1, or -1 when c is no digit of that base (either letter case).
inline int digit_value(char c, int base) {
  int v = -1;
  if (c >= '0' && c <= '9') v = c - '0';
  else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
  else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
  return v < base ? v : -1;
}
