// The start-up of every game: the sixteen-colour page, the banner and the
// engine label, then the engine mode's work (sound-test console, first-run
// set-up, loading the settings).
#pragma once
#include <string>

// Runs the start-up; in the normal mode the settings are loaded on return.
// Does not return when the sound-test console ends the program.
void InitEngine();
// The first run's measurement of loopsPerSecond and its two files.
void RunFirstTimeSetup(std::string& engineMode);
