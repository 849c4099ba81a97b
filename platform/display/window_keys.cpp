// Key presses of the window as KeyRing entries. Scan codes are those of the
// PC keyboard (US layout): the game only looks at the scan code of extended
// keys, but every entry carries one as the keyboard buffer of a PC would.
#include "platform/display/window_keys.h"
#include <GL/freeglut.h>

// ---- Character keys ----

// Scan code of each printable ASCII character (32 to 126), shifted or not.
static uint8_t printable_scan_code(unsigned char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
  switch (c) {
    case ' ': return 57;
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

bool window_key_from_char(unsigned char key, RingKey& entry) {
  switch (key) {
    case 8: entry = {8, 14}; return true;     // Backspace
    case 9: entry = {9, 15}; return true;     // Tab
    case 13: entry = {13, 28}; return true;   // Enter
    case 27: entry = {27, 1}; return true;    // Escape
    case 127: entry = {0, 83}; return true;   // Delete is an extended key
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

bool window_key_from_special(int glutKey, RingKey& entry) {
  uint8_t scan = 0;
  switch (glutKey) {
    case GLUT_KEY_F1: scan = 59; break;   // ";"; F2 to F10 follow up to "D"
    case GLUT_KEY_F2: scan = 60; break;
    case GLUT_KEY_F3: scan = 61; break;
    case GLUT_KEY_F4: scan = 62; break;
    case GLUT_KEY_F5: scan = 63; break;
    case GLUT_KEY_F6: scan = 64; break;
    case GLUT_KEY_F7: scan = 65; break;
    case GLUT_KEY_F8: scan = 66; break;
    case GLUT_KEY_F9: scan = 67; break;
    case GLUT_KEY_F10: scan = 68; break;
    case GLUT_KEY_F11: scan = 133; break;
    case GLUT_KEY_F12: scan = 134; break;
    case GLUT_KEY_UP: scan = 72; break;          // "H"
    case GLUT_KEY_DOWN: scan = 80; break;        // "P"
    case GLUT_KEY_LEFT: scan = 75; break;        // "K"
    case GLUT_KEY_RIGHT: scan = 77; break;       // "M"
    case GLUT_KEY_HOME: scan = 71; break;        // "G"
    case GLUT_KEY_END: scan = 79; break;         // "O"
    case GLUT_KEY_PAGE_UP: scan = 73; break;     // "I"
    case GLUT_KEY_PAGE_DOWN: scan = 81; break;   // "Q"
    case GLUT_KEY_INSERT: scan = 82; break;      // "R"
    case GLUT_KEY_DELETE: scan = 83; break;      // "S"
    default: return false;  // modifiers, Num Lock, keypad 5 without Num Lock
  }
  entry = {0, scan};
  return true;
}
