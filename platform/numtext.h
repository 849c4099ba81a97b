// The three number-to-text forms used for printing and for file writing.
// None adds the trailing blank that follows a number printed as an item.
#pragma once
#include <cstdint>
#include <string>

// Blank or "-", then the digits: " 5", "-12", " 0".
std::string numtext_int(int64_t value);
// Seven significant digits: " 2119", " .5", "-.25", " 1.234568E+07".
std::string numtext_single(float value);
// Sixteen significant digits with "D" exponents: " 2119", " 1D+16".
std::string numtext_double(double value);
