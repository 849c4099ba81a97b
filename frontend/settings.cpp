// The engine-mode and settings files. Only one file is ever open, always as
// file number 1, and it is closed before the next one is opened.
#include "frontend/settings.h"

#include <source_location>

#include "game/state.h"
#include "platform/file.h"
#include "platform/numtext.h"

static constexpr int FILE_NUMBER = 1;

std::string SettingsFieldText(const std::string& typed) {
  // A byte 26 ends the file for the reader, so it would cut off every later
  // field; it is left out (the line editor takes it as an ordinary key).
  std::string text;
  for (char c : typed) {
    if (c != '\x1a') text += c;
  }
  const std::size_t first = text.find_first_not_of(" \t");
  const bool leadingQuote = first != std::string::npos && text[first] == '"';
  // A comma or a line end would end the field early and move every later
  // field; inside double quotes both belong to the field.
  if (text.find_first_of(",\r\n") == std::string::npos && !leadingQuote) return text;
  // A quoted field runs to the next double quote, so the text's own double
  // quotes cannot stand inside it; they are left out.
  std::string inner;
  for (char c : text) {
    if (c != '"') inner += c;
  }
  return "\"" + inner + "\"";
}

// Each writes one line; a failed write is reported in the routine that called
// the helper, not in the helper.
static void PrintText(const std::string& text, std::source_location where = std::source_location::current()) {
  file_print(FILE_NUMBER, SettingsFieldText(text), false, where);
}
static void PrintSingle(float value, std::source_location where = std::source_location::current()) {
  file_print(FILE_NUMBER, numtext_single(value), true, where);
}
static void PrintDouble(double value, std::source_location where = std::source_location::current()) {
  file_print(FILE_NUMBER, numtext_double(value), true, where);
}

void ReadEngineFile(std::string& engineMode) {
  file_open(ENGINE_FILE, FileMode::Input, FILE_NUMBER);
  file_input_str(FILE_NUMBER, engineMode);
  file_input_str(FILE_NUMBER, engineLabel);
  file_close(FILE_NUMBER);
}

void WriteEngineFile() {
  file_open(ENGINE_FILE, FileMode::Output, FILE_NUMBER);
  PrintText("NORMAL");
  PrintText(engineLabel);
  file_close(FILE_NUMBER);
}

void ReadSettingsFile() {
  file_open(SETTINGS_FILE, FileMode::Input, FILE_NUMBER);
  roundCount = static_cast<float>(file_input_num(FILE_NUMBER, NumberType::Single));
  loopsPerSecond = static_cast<float>(file_input_num(FILE_NUMBER, NumberType::Single));
  file_input_str(FILE_NUMBER, player1.name);
  file_input_str(FILE_NUMBER, player2.name);
  player1.money = file_input_num(FILE_NUMBER, NumberType::Double);
  player2.money = file_input_num(FILE_NUMBER, NumberType::Double);
  file_close(FILE_NUMBER);
}

void WriteFirstRunSettings() {
  file_open(SETTINGS_FILE, FileMode::Output, FILE_NUMBER);
  PrintText("15");
  PrintSingle(loopsPerSecond);
  PrintText("Player 1");
  PrintText("COMPUTER");
  PrintText("2000");
  PrintText("2000");
  PrintText("10");
  file_close(FILE_NUMBER);
}

void WriteSettingsFile() {
  file_open(SETTINGS_FILE, FileMode::Output, FILE_NUMBER);
  PrintSingle(roundCount);
  PrintSingle(loopsPerSecond);
  PrintText(player1.name.str());
  PrintText(player2.name.str());
  PrintDouble(player1.money);
  PrintDouble(player2.money);
  file_close(FILE_NUMBER);
}
