// The keyboard ring (16 entries, at most 15 waiting), key polling and the
// line editor. The window or the headless driver appends keys; only
// kbd_inkey takes them out.
#pragma once
#include <cstdint>
#include <string>
#include "platform/fixed_text.h"

// The oldest waiting key: "" when none, one character, or a zero byte and the
// scan code for an extended key. Never waits; yields the time slice first
// (on the virtual clock it moves the clock 1 ms instead).
std::string kbd_inkey();

// Line editors at the destination's text cursor; the target is reset first.
// With lineEnd the cursor ends at column 1 of the next row.
void kbd_input(int16_t& target, bool lineEnd = true);
void kbd_input(float& target, bool lineEnd = true);
void kbd_input(std::string& target, bool lineEnd = true);
void kbd_input_fixed(char* chars, std::size_t length, bool lineEnd);
template <std::size_t N>
void kbd_input(FixedText<N>& target, bool lineEnd = true) { kbd_input_fixed(target.chars, N, lineEnd); }

// ---- Platform internals (display backends, headless driver, tests) ----

// One entry of the KeyRing: a key's character code and PC scan code (an
// extended key has character 0).
struct KeyEntry {
  uint8_t character = 0;
  uint8_t scanCode = 0;
};
// Appends a key press; false when the ring is full and the key is lost.
// Every press, lost ones included, ends a wait (check_key_pressed).
bool kbd_push_key(uint8_t character, uint8_t scanCode);
// Number of keys waiting.
int kbd_waiting();
// Empties the ring (sys_end and tests only).
void kbd_clear();
// Empties the ring and puts it back to its start (sys_reset).
void kbd_reset();

// The line editor's rules on a plain text (the editor, tests, fuzzing).
enum class InputKind { Int16, Single, FixedText, Text };
// True when the line reads as a value of that kind; number or text get it.
// An empty line and a lone minus give 0; a quoted text loses its quotes.
bool kbd_line_value(const std::string& line, InputKind kind, std::size_t fixedLength, double& number,
                    std::string& text);
struct LineEditor {
  InputKind kind;
  std::size_t fixedLength;  // FixedText only
  std::string line;         // what has been typed so far
};
// What a key did to the line.
enum class EditAction { None, Echo, Erase, Beep, Done };
// Applies one key as kbd_inkey gives it: Echo with the appended characters,
// Erase after a Backspace, Beep for character 7, Done for Enter, None for
// keys that are ignored or taken back.
EditAction kbd_edit_key(LineEditor& editor, const std::string& key, std::string& appended);
