// Fuzzes the whole line input (kbd_input) headless: the editor with its
// echo, Backspace redraw, Tab and bell on the 640 x 480 page, fed arbitrary
// key sequences through the key script and ended by Enter. The first byte
// picks the target kind (low two bits); the next two the text cursor's row
// and column, so that echoes reach the right edge and the bottom row. Each
// further byte is a key, a zero byte taking the next byte as an extended
// key's scan code. Checks that the input ends normally with a value of its
// kind in range.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/err.h"
#include "platform/fixed_text.h"
#include "platform/gfx.h"
#include "platform/kbd.h"
#include "platform/sys.h"
#include "platform/txt.h"
#include "tests/support/game_fixture.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// At most this many keys a run, so that each run stays short.
constexpr std::size_t MAX_KEYS = 300;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const int kind = data[0] & 3;
  const int row = 1 + data[1] % 30;
  const int column = 1 + data[2] % 80;
  std::string script;
  for (std::size_t i = 3, keys = 0; i < size && keys < MAX_KEYS; i++, keys++) {
    if (data[i] == 0 && i + 1 < size) {
      script += "{SCAN " + std::to_string(data[++i]) + "}";
    } else if (data[i] != 13) {  // Enter comes last
      script += "{CHR " + std::to_string(data[i]) + "}";
    }
  }
  script += "{ENTER}";

  int16_t whole = 1;
  float single = 1;
  std::string text = "x";
  FixedText<10> name;
  bool returned = false;
  const int code = RunHeadless(
      [&] {
        gfx_screen(SCREEN_MODE_VGA16);
        txt_locate(row, column);
        switch (kind) {
          case 0: kbd_input(whole); break;
          case 1: kbd_input(single); break;
          case 2: kbd_input(name); break;
          default: kbd_input(text); break;
        }
        returned = true;
      },
      script);
  Check(code == 0 && returned);
  Check(err_history().empty());
  Check(std::isfinite(single));
  Check(text.size() <= 255);
  (void)whole;
  return 0;
}
