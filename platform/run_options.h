// The options of a run (sys_run), in one struct that sys and the display
// backend it runs both read; each field's default is the game's own run in a
// window.
#pragma once
#include <string>

struct RunOptions {
  bool headless = false;        // no window: frames captured, keys from a script
  bool virtualClock = false;    // headless only: the clock moves only as the game waits
  bool sound = true;            // try to open an audio device
  std::string keyScript;        // headless: keys to type (notation in display/headless.h)
  double clockStart = 43200.0;  // headless, virtual clock: its start, seconds since midnight
  double timeLimit = 3600.0;    // headless: seconds of the run's clock before it is ended (0 = none)
  double realTimeLimit = 0.0;   // headless: real seconds before a hung run is ended (0 = none)
  double stallLimit = 0.0;      // headless: real seconds without an input point of the game
                                // thread before a run that stopped moving is ended (0 = none)
  std::string shotFolder;       // headless: where {SHOT} writes PNG files ("" = nowhere)
};
