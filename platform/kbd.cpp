// Stand-in until the keyboard code lands.
#include "platform/kbd.h"
std::string kbd_inkey() { return ""; }
void kbd_input(int16_t& t, bool) { t = 0; }
void kbd_input(float& t, bool) { t = 0; }
void kbd_input(std::string& t, bool) { t.clear(); }
void kbd_input_fixed(char*, std::size_t, bool) {}
bool kbd_push_key(uint8_t, uint8_t) { return false; }
int kbd_waiting() { return 0; }
uint64_t kbd_press_count() { return 0; }
void kbd_clear() {}
