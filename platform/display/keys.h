// The keys of the KeyRing as the display backends make them: the key script's
// named keys ({ENTER}, {UP}, ...) and the window's key events, from one list
// of PC scan codes (US layout). Ordinary keys carry their character and scan
// code, extended keys a zero byte and the scan code. Pure lookups, so they can
// be checked without a display.
#pragma once
#include <string_view>

#include "platform/kbd.h"

// The key of a key script's name ("ENTER", "UP", "F12"); false for no such name.
bool key_named(std::string_view name, KeyEntry& entry);
// A character key as freeglut's keyboard callback reports it; false when the
// key gives no entry. Delete (127) becomes the extended key "S".
bool window_key_from_char(unsigned char key, KeyEntry& entry);
// A special key as freeglut's special callback reports it (GLUT_KEY_* value);
// false for keys that give no entry (Shift, Ctrl, Alt, Num Lock...).
bool window_key_from_special(int glutKey, KeyEntry& entry);
