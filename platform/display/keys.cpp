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

// Scan code of each printable ASCII character (32 to 126), shifted or not.
uint8_t printable_scan_code(unsigned char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
  switch (c) {
    case ' ': return KEY_SPACE.scanCode;
    case '1': case '!': return 2;
    case '2': case '@': return 3;
    case '3': case '#': return 4;
    case '4': case '$': return 5;
    case '5': case '%': return 6;
    case '6': case '^': return 7;
    case '7': case '&': return 8;
    case '8': case '*': return 9;
    case '9': case '(': return 10;
    case '0': case ')': return 11;
    case '-': case '_': return 12;
    case '=': case '+': return 13;
    case 'Q': return 16;
    case 'W': return 17;
    case 'E': return 18;
    case 'R': return 19;
    case 'T': return 20;
    case 'Y': return 21;
    case 'U': return 22;
    case 'I': return 23;
    case 'O': return 24;
    case 'P': return 25;
    case '[': case '{': return 26;
    case ']': case '}': return 27;
    case 'A': return 30;
    case 'S': return 31;
    case 'D': return 32;
    case 'F': return 33;
    case 'G': return 34;
    case 'H': return 35;
    case 'J': return 36;
    case 'K': return 37;
    case 'L': return 38;
    case ';': case ':': return 39;
    case '\'': case '"': return 40;
    case '`': case '~': return 41;
    case '\\': case '|': return 43;
    case 'Z': return 44;
    case 'X': return 45;
    case 'C': return 46;
    case 'V': return 47;
    case 'B': return 48;
    case 'N': return 49;
    case 'M': return 50;
    case ',': case '<': return 51;
    case '.': case '>': return 52;
    case '/': case '?': return 53;
    default: return 0;
  }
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
