// The exit screen: windowed display, the exit sound, the credits as ten
// coloured 80-column rows on a fresh sixteen-colour page, then the end after
// a key. The title music plays on until the program ends.
#include "frontend/exit_screen.h"

#include <string>

#include "game/cues.h"
#include "platform/gfx.h"
#include "platform/sys.h"
#include "platform/txt.h"

namespace {

constexpr int CREDITS_WIDTH = 80;

// A text padded with blanks on the right to `width` characters.
std::string Padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

}  // namespace

void ShowExitScreen() {
  sys_fullscreen(false);
  PlaySound("EXIT", 0);
  gfx_cls();
  // Two mode changes give a new, cleared page.
  gfx_screen(SCREEN_MODE_TEXT);
  gfx_screen(SCREEN_MODE_VGA16);

  // Row 1: red, blue, red blocks in yellow.
  txt_color(14, 4);
  txt_print_item(std::string(20, ' ') + "GAME MADE BY ", false);  // 20 + 13
  txt_color(14, 1);
  txt_print_item(" QUORL6 TEAM ", false);  // 13
  txt_color(14, 4);
  txt_print_item(Padded(" (C) 2026 QUORL6", 34), true);

  txt_color(15, 4);
  const std::string rows[8] = {
      "",
      "THIS IS A REMAKE OF A GAME I MADE BACK IN 1997.",
      "USING SOME OpenGL CODE AND OpenAL FOR AUDIO.",
      "WRITTEN IN C++20 ON FREEGLUT AND OPENAL.",
      "NEXT PROJECT WILL BE A TRELLUX MMO",
      "",
      "E-MAIL QUORL6@EXAMPLE.ORG",
      "",
  };
  for (const std::string& row : rows) txt_print_item(Padded(row, CREDITS_WIDTH), true);

  txt_color(15, 0);
  txt_print_item(std::string(CREDITS_WIDTH, ' '), true);
  sys_end();
}
