// The keyboard ring (16 entries, at most 15 waiting), key polling and the
// line editor. The window or the headless driver appends keys; only
// kbd_inkey takes them out.
#pragma once
#include <cstdint>
#include <string>
#include "platform/fixed_text.h"

// The oldest waiting key: "" when none, one character, or a zero byte and the
// scan code for an extended key. Never waits; yields the time slice first.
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

// Appends a key press; false when the ring is full and the key is lost.
bool kbd_push_key(uint8_t character, uint8_t scanCode);
// Number of keys waiting.
int kbd_waiting();
// Counts every key press appended since start (time_sleep watches it).
uint64_t kbd_press_count();
// Empties the ring (sys_end and tests only).
void kbd_clear();
