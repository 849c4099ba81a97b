// The display backend without a window: frames are captured on demand, keys
// come from a script, the error dialog answers by policy.
#pragma once
#include <functional>
#include <string>

// Runs the game on its thread, feeding the key script; returns the exit code.
int display_headless_run(const std::function<void()>& game, const std::string& keyScript);
