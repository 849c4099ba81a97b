// Stand-in until the number forms land.
#include "platform/numtext.h"
std::string numtext_int(int64_t v) { return (v < 0 ? "" : " ") + std::to_string(v); }
std::string numtext_single(float v) { return " " + std::to_string(v); }
std::string numtext_double(double v) { return " " + std::to_string(v); }
