// The two configuration files: "Data\Engine.ini" (engine mode and label) and
// "Data\Settings.inf" (rounds, loop speed, names, money). Each value is one
// line; numbers are written in their number-text form with one trailing blank.
#pragma once
#include <string>

constexpr const char* ENGINE_FILE = "Data\\Engine.ini";
constexpr const char* SETTINGS_FILE = "Data\\Settings.inf";

// The engine-mode file's two fields: the mode word, then engineLabel.
void ReadEngineFile(std::string& engineMode);
// Rewrites the engine-mode file as "NORMAL" and engineLabel.
void WriteEngineFile();
// Reads the six settings into roundCount, loopsPerSecond, both names and
// both amounts of money.
void ReadSettingsFile();
// The first run's seven lines: "15", loopsPerSecond, "Player 1", "COMPUTER",
// "2000", "2000", "10".
void WriteFirstRunSettings();
// The settings as they are in memory (the title menu's START).
void WriteSettingsFile();
// How a text is written as a field: as it stands, or inside double quotes when
// it holds a comma, a CR or LF byte, or begins with a double quote, so it
// reads back whole;
// without the end-of-file byte 26, which would cut the file short.
std::string SettingsFieldText(const std::string& text);
