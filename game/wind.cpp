// The wind of a turn: a magnitude of 0, 10, 20 or 30 and a sign, drawn in
// that order, and the wind text at the bottom middle of the screen picture.
#include "game/wind.h"

#include <cmath>
#include <string>

#include "game/state.h"
#include "platform/numtext.h"
#include "platform/sys.h"
#include "platform/txt.h"

constexpr int WIND_TEXT_ROW = 55;
constexpr int WIND_TEXT_COLUMN = 116;
constexpr char ARROW_RIGHT = 26;
constexpr char ARROW_LEFT = 27;

void SetWind() {
  // Each intermediate result is stored as a single, as the wind itself is.
  const float r1 = sys_rnd();
  wind = static_cast<float>(std::floor(static_cast<long double>(r1) * 4) + 1);
  wind = wind - 1;
  wind = wind * 10;
  const float r2 = sys_rnd();
  const float sign = static_cast<float>(std::floor(static_cast<long double>(r2) * 2) + 1);
  if (sign == 2) wind = static_cast<float>(static_cast<long double>(wind) - static_cast<long double>(wind) * 2);

  txt_locate(WIND_TEXT_ROW, WIND_TEXT_COLUMN);
  txt_print("WIND ", false);
  txt_print(numtext_single(std::fabs(wind)) + " ", false);
  // The mark shows where the wind pushes; a calm wind shows none, the line
  // simply ends after its value.
  if (wind > 0) {
    txt_print(std::string(1, ARROW_RIGHT), true);
  } else if (wind < 0) {
    txt_print(std::string(1, ARROW_LEFT), true);
  } else {
    txt_print("", true);
  }
}
