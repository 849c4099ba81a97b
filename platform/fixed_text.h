// Fixed-length text: N characters, blank-padded when assigned, as the game's
// 10-character player names. A zeroed value (the reset) holds N zero bytes.
#pragma once
#include <cstddef>
#include <cstring>
#include <string>

template <std::size_t N>
struct FixedText {
  char chars[N];  // exactly N bytes, no terminator

  // Cuts a longer text, pads a shorter one with blanks.
  void assign(const std::string& text) {
    std::size_t n = text.size() < N ? text.size() : N;
    std::memcpy(chars, text.data(), n);
    std::memset(chars + n, ' ', N - n);
  }
  FixedText& operator=(const std::string& text) { assign(text); return *this; }
  // All N characters, padding included.
  std::string str() const { return std::string(chars, N); }
  static constexpr std::size_t size() { return N; }
};
