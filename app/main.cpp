// Starts the platform (window, sound, game thread) and runs the game on it.
// Options for tests and scripted runs:
//   --headless        no window; frames are captured, keys come from --keys
//   --virtual-clock   with --headless: the clock moves only as the game waits
//   --no-sound        do not open an audio device
//   --keys=SCRIPT     with --headless: the keys to type
//   --shots=FOLDER    with --headless: where {SHOT} steps write their PNG files
//   --time-limit=S    with --headless: end the run after S seconds of its clock
#include <cstdlib>
#include <string>

#include "game/loop.h"
#include "platform/sys.h"

int main(int argc, char** argv) {
  RunOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--headless") {
      options.headless = true;
    } else if (argument == "--virtual-clock") {
      options.virtualClock = true;
    } else if (argument == "--no-sound") {
      options.sound = false;
    } else if (argument.rfind("--keys=", 0) == 0) {
      options.keyScript = argument.substr(7);
    } else if (argument.rfind("--shots=", 0) == 0) {
      options.shotFolder = argument.substr(8);
    } else if (argument.rfind("--time-limit=", 0) == 0) {
      options.timeLimit = std::strtod(argument.c_str() + 13, nullptr);
    }
  }
  return sys_run([] { RunGame(); }, options);
}
