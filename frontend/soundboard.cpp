// The sound-test console: each typed line is played as an effect key until
// "END" ends the program or "QUIT" lets the start-up go on normally.
#include "frontend/soundboard.h"

#include "game/cues.h"
#include "platform/gfx.h"
#include "platform/kbd.h"
#include "platform/sys.h"
#include "platform/txt.h"

void RunSoundboard(std::string& engineMode) {
  std::string command;
  for (;;) {
    gfx_cls();
    txt_print_item("QUORL 6 SOUNDBOARD", true);
    txt_print_item("ENTER SOUNDBOARD COMMAND: ", false);
    kbd_input(command, true);
    // The command exactly as typed is the key; only END and QUIT are
    // recognised in any letter case, after they too have been played.
    PlaySound(command, 0);
    std::string upper = command;
    for (char& c : upper) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    bool isEnd = upper == "END";
    bool isQuit = upper == "QUIT";
    if (isEnd) sys_stop_program_thread();
    if (isQuit) {
      engineMode = "NORMAL";
      return;
    }
  }
}
