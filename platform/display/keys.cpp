// The KeyRing entries of named keys and of the window's key events. Scan codes
// are those of the PC keyboard (US layout): the game only looks at the scan
// code of extended keys, but every entry from the window carries one, as the
// keyboard buffer of a PC would (the key script's plain characters carry 0).
#include "platform/display/keys.h"
#include <GL/freeglut.h>

namespace {

// ---- Named keys ----

constexpr KeyEntry KEY_ESC{27, 1};
constexpr KeyEntry KEY_BKSP{8, 14};
constexpr KeyEntry KEY_TAB{9, 15};
constexpr KeyEntry KEY_ENTER{13, 28};
constexpr KeyEntry KEY_SPACE{32, 57};
constexpr KeyEntry KEY_F1{0, 59};  // ";"; F2 to F10 follow up to "D"
constexpr KeyEntry KEY_F11{0, 133};
constexpr KeyEntry KEY_F12{0, 134};
constexpr KeyEntry KEY_HOME{0, 71};   // "G"
constexpr KeyEntry KEY_UP{0, 72};     // "H"
constexpr KeyEntry KEY_PGUP{0, 73};   // "I"
constexpr KeyEntry KEY_LEFT{0, 75};   // "K"
constexpr KeyEntry KEY_RIGHT{0, 77};  // "M"
constexpr KeyEntry KEY_END{0, 79};    // "O"
constexpr KeyEntry KEY_DOWN{0, 80};   // "P"
constexpr KeyEntry KEY_PGDN{0, 81};   // "Q"
constexpr KeyEntry KEY_INS{0, 82};    // "R"
constexpr KeyEntry KEY_DEL{0, 83};    // "S"

// Function key n (1 to 12).
constexpr KeyEntry function_key(int n) {
  if (n == 11) return KEY_F11;
  if (n == 12) return KEY_F12;
  return KeyEntry{0, uint8_t(KEY_F1.scanCode + n - 1)};
}

struct NamedKey {
  const char* name;
  KeyEntry entry;
};

constexpr NamedKey NAMED_KEYS[] = {
    {"ENTER", KEY_ENTER}, {"ESC", KEY_ESC},    {"TAB", KEY_TAB},   {"BKSP", KEY_BKSP}, {"SPACE", KEY_SPACE},
    {"UP", KEY_UP},       {"DOWN", KEY_DOWN},  {"LEFT", KEY_LEFT}, {"RIGHT", KEY_RIGHT}, {"HOME", KEY_HOME},
    {"END", KEY_END},     {"PGUP", KEY_PGUP},  {"PGDN", KEY_PGDN}, {"INS", KEY_INS},   {"DEL", KEY_DEL},
    {"F1", function_key(1)},   {"F2", function_key(2)},   {"F3", function_key(3)},  {"F4", function_key(4)},
    {"F5", function_key(5)},   {"F6", function_key(6)},   {"F7", function_key(7)},  {"F8", function_key(8)},
    {"F9", function_key(9)},   {"F10", function_key(10)}, {"F11", KEY_F11},         {"F12", KEY_F12},
};

// ---- Character keys ----

// The printable keys of the US layout, row by row: the scan code of a row's
// first key, then its keys plain and shifted.
struct KeyRow {
  uint8_t firstScanCode;
  const char* plain;
  const char* shifted;
};

constexpr KeyRow KEY_ROWS[] = {
    {2, "1234567890-=", "!@#$%^&*()_+"},
    {16, "qwertyuiop[]", "QWERTYUIOP{}"},
    {30, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {43, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
};

// Scan code of a printable ASCII character (32 to 126), shifted or not.
uint8_t printable_scan_code(unsigned char c) {
  if (c == ' ') return KEY_SPACE.scanCode;
  for (const KeyRow& row : KEY_ROWS) {
    for (int i = 0; row.plain[i] != '\0'; ++i)
      if (c == row.plain[i] || c == row.shifted[i]) return uint8_t(row.firstScanCode + i);
  }
  return 0;
}

}  // namespace

bool key_named(std::string_view name, KeyEntry& entry) {
  for (const NamedKey& key : NAMED_KEYS) {
    if (name == key.name) {
      entry = key.entry;
      return true;
    }
  }
  return false;
}

bool window_key_from_char(unsigned char key, KeyEntry& entry) {
  switch (key) {
    case 8: entry = KEY_BKSP; return true;
    case 9: entry = KEY_TAB; return true;
    case 13: entry = KEY_ENTER; return true;
    case 27: entry = KEY_ESC; return true;
    case 127: entry = KEY_DEL; return true;  // Delete is an extended key
    default: break;
  }
  if (key >= 1 && key <= 26) {
    // Ctrl with a letter: the control code, on that letter's key.
    entry = {key, printable_scan_code(static_cast<unsigned char>('A' + key - 1))};
    return true;
  }
  if (key == 0) return false;
  // Other control codes and characters beyond ASCII come with no scan code.
  entry = {key, key >= 32 && key <= 126 ? printable_scan_code(key) : uint8_t(0)};
  return true;
}

// ---- Extended keys ----

bool window_key_from_special(int glutKey, KeyEntry& entry) {
  switch (glutKey) {
    case GLUT_KEY_F1: entry = function_key(1); return true;
    case GLUT_KEY_F2: entry = function_key(2); return true;
    case GLUT_KEY_F3: entry = function_key(3); return true;
    case GLUT_KEY_F4: entry = function_key(4); return true;
    case GLUT_KEY_F5: entry = function_key(5); return true;
    case GLUT_KEY_F6: entry = function_key(6); return true;
    case GLUT_KEY_F7: entry = function_key(7); return true;
    case GLUT_KEY_F8: entry = function_key(8); return true;
    case GLUT_KEY_F9: entry = function_key(9); return true;
    case GLUT_KEY_F10: entry = function_key(10); return true;
    case GLUT_KEY_F11: entry = KEY_F11; return true;
    case GLUT_KEY_F12: entry = KEY_F12; return true;
    case GLUT_KEY_UP: entry = KEY_UP; return true;
    case GLUT_KEY_DOWN: entry = KEY_DOWN; return true;
    case GLUT_KEY_LEFT: entry = KEY_LEFT; return true;
    case GLUT_KEY_RIGHT: entry = KEY_RIGHT; return true;
    case GLUT_KEY_HOME: entry = KEY_HOME; return true;
    case GLUT_KEY_END: entry = KEY_END; return true;
    case GLUT_KEY_PAGE_UP: entry = KEY_PGUP; return true;
    case GLUT_KEY_PAGE_DOWN: entry = KEY_PGDN; return true;
    case GLUT_KEY_INSERT: entry = KEY_INS; return true;
    case GLUT_KEY_DELETE: entry = KEY_DEL; return true;
    default: return false;  // modifiers, Num Lock, keypad 5 without Num Lock
  }
}
