// How the window turns key presses into KeyRing entries: ordinary keys with
// their character and PC scan code, extended keys as a zero byte and the scan
// code. Pure lookups, so they can be checked without a display.
#pragma once
#include <cstdint>

// One KeyRing entry.
struct RingKey {
  uint8_t character = 0;  // 0 for an extended key
  uint8_t scanCode = 0;   // PC keyboard scan code
};

// A character key as freeglut's keyboard callback reports it; false when the
// key gives no entry. Delete (127) becomes the extended key "S".
bool window_key_from_char(unsigned char key, RingKey& entry);
// A special key as freeglut's special callback reports it (GLUT_KEY_* value);
// false for keys that give no entry (Shift, Ctrl, Alt, Num Lock...).
bool window_key_from_special(int glutKey, RingKey& entry);
