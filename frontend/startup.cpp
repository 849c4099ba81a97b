// Engine start-up and the first-run set-up with its loop-speed measurement.
#include "frontend/startup.h"

#include "frontend/settings.h"
#include "frontend/soundboard.h"
#include "game/state.h"
#include "platform/gfx.h"
#include "platform/numtext.h"
#include "platform/sys.h"
#include "platform/time.h"
#include "platform/txt.h"

void RunFirstTimeSetup(std::string& engineMode) {
  txt_print_item("SETTING UP FOR FIRST TIME USE, PLEASE WAIT...", true);

  // Wait for the start of the next second, then count the passes of one
  // whole second. Each pass is one addition, one clock read as text and one
  // comparison: this is the unit of every delay of the game.
  std::string timeText = time_time_str();
  while (time_time_str() == timeText) {
  }
  timeText = time_time_str();
  do {
    loopsPerSecond = loopsPerSecond + 1;
  } while (time_time_str() == timeText);

  txt_print_item(numtext_single(loopsPerSecond) + " ", true);

  WriteFirstRunSettings();
  WriteEngineFile();
  engineMode = "NORMAL";
}

void InitEngine() {
  std::string engineMode;

  gfx_screen(SCREEN_MODE_VGA16);
  sys_fullscreen();
  gfx_cls();
  txt_color(15, 4);
  txt_print_item(std::string(28, ' ') + "QUORL6 ENGINE INIT..." + std::string(31, ' '), true);
  txt_color(7, 0);

  ReadEngineFile(engineMode);
  txt_print_item(engineLabel, true);
  txt_print_item("", true);

  if (engineMode == "SOUNDBOARD") RunSoundboard(engineMode);
  if (engineMode == "INSTALL") RunFirstTimeSetup(engineMode);
  if (engineMode == "NORMAL") ReadSettingsFile();
}
