// The keyboard ring, key polling and the line editor. The window (or the
// headless driver) appends keys from its own thread; the game thread takes
// them out through kbd_inkey only. The line editor's rules (which lines read
// as a value, what each key does) are plain functions on a text, apart from
// the drawing, so that they can be driven directly.
#include "platform/kbd.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/check.h"
#include "platform/digits.h"
#include "platform/err.h"
#include "platform/gfx.h"
#include "platform/picture.h"
#include "platform/time.h"
#include "platform/txt.h"

namespace {

// ---- Key ring ----

constexpr int RING_SIZE = 16;  // one entry always stays free: 15 keys wait at most

std::mutex ringMutex;
KeyEntry ring[RING_SIZE];
int ringHead = 0;  // the oldest key
int ringTail = 0;  // where the next key goes

int waiting_locked() { return (ringTail - ringHead + RING_SIZE) % RING_SIZE; }

// ---- Line editor ----

constexpr std::size_t MAX_LINE = 255;
constexpr double POLL_MS = 10.0;
constexpr double BLINK_MS = 250.0;
constexpr int CURSOR_ROWS = 2;  // the cursor is the bottom two pixel rows of the cell

bool int16_value(const std::string& line, double& number) {
  number = 0;
  if (line.empty() || line == "-") return true;
  if (line[0] == '&') {
    if (line.size() == 1) return true;
    int base = ampersand_base(line[1]);
    if (base == 0) return false;
    long double value;
    if (read_digits(std::string_view(line).substr(2), base, value) != line.size() - 2) return false;
    if (value > 0xFFFF) return false;
    number = int16_t(uint16_t(value));  // a 16-bit pattern: &HFFFF is -1
    return true;
  }
  std::size_t i = line[0] == '-' ? 1 : 0;
  if (line[i] == '0' && line.size() - i > 1) return false;  // no leading zeros
  long value = 0;
  for (std::size_t k = i; k < line.size(); k++) {
    if (!is_decimal_digit(line[k])) return false;
    value = value * 10 + (line[k] - '0');
    if (value > 32768) return false;
  }
  if (i == 1) value = -value;
  if (value > 32767) return false;
  number = double(value);
  return true;
}

bool single_value(const std::string& line, double& number) {
  number = 0;
  std::size_t i = 0, n = line.size();
  if (i < n && line[i] == '-') i++;
  std::size_t mantissaDigits = 0;
  while (i < n && is_decimal_digit(line[i])) i++, mantissaDigits++;
  if (i < n && line[i] == '.') {
    i++;
    while (i < n && is_decimal_digit(line[i])) i++, mantissaDigits++;
  }
  std::string text = line.substr(0, i);
  if (i < n && (line[i] == 'E' || line[i] == 'e' || line[i] == 'D' || line[i] == 'd')) {
    if (mantissaDigits == 0) return false;
    i++;
    std::size_t signAt = i;
    if (i < n && (line[i] == '-' || line[i] == '+')) i++;
    std::size_t digitsAt = i;
    while (i < n && is_decimal_digit(line[i])) i++;
    if (i > digitsAt) text += "e" + line.substr(signAt, i - signAt);
  }
  if (i != n) return false;
  if (mantissaDigits == 0) return true;  // "", "-", "." and "-." store 0
  float value = std::strtof(text.c_str(), nullptr);
  if (std::isinf(value)) return false;
  number = double(value) + 0.0;
  return true;
}

bool text_value(const std::string& line, std::string& text) {
  if (!line.empty() && line[0] == '"') {
    std::size_t close = line.find('"', 1);
    if (close == std::string::npos) {
      text = line.substr(1);
      return true;
    }
    if (close != line.size() - 1) return false;  // nothing may follow the closing quote
    text = line.substr(1, close - 1);
    return true;
  }
  if (line.find(',') != std::string::npos) return false;
  text = line;
  return true;
}

// ---- Drawing of the line editor ----

struct EchoState {
  Picture* picture = nullptr;         // the destination, or nullptr (nothing to draw on)
  PixelBuffer savedPixels;            // the picture as it was when the input began
  TextState savedText;
  bool cursorShown = false;
  int cursorX = 0, cursorY = 0;
  uint32_t underCursor[8 * CURSOR_ROWS];
};

// The cell where the next character goes.
bool cursor_cell(const Picture& p, int& x, int& y) {
  int row = p.text.row, column = p.text.column;
  if (p.text.lineEndPending) row++, column = 1;
  if (row < 1 || row > p.rows() || column < 1 || column > p.columns()) return false;
  x = (column - 1) * 8;
  y = (row - 1) * 16 + 16 - CURSOR_ROWS;
  return true;
}

void hide_cursor(EchoState& echo) {
  if (!echo.cursorShown) return;
  Picture& p = *echo.picture;
  ScreenWrite write(p, echo.cursorY, echo.cursorY + CURSOR_ROWS - 1);
  for (int r = 0; r < CURSOR_ROWS; r++)
    for (int c = 0; c < 8; c++) p.pixels[std::size_t(echo.cursorY + r) * p.width + echo.cursorX + c] = echo.underCursor[r * 8 + c];
  echo.cursorShown = false;
}

void show_cursor(EchoState& echo) {
  if (echo.cursorShown || !echo.picture) return;
  Picture& p = *echo.picture;
  if (!cursor_cell(p, echo.cursorX, echo.cursorY)) return;
  ScreenWrite write(p, echo.cursorY, echo.cursorY + CURSOR_ROWS - 1);
  for (int r = 0; r < CURSOR_ROWS; r++)
    for (int c = 0; c < 8; c++) {
      uint32_t& pixel = p.pixels[std::size_t(echo.cursorY + r) * p.width + echo.cursorX + c];
      echo.underCursor[r * 8 + c] = pixel;
      pixel = p.text.foreground;
    }
  echo.cursorShown = true;
}

void blink_cursor(EchoState& echo) {
  bool on = std::fmod(time_monotonic() * 1000.0, 2 * BLINK_MS) < BLINK_MS;
  if (on) show_cursor(echo);
  else hide_cursor(echo);
}

// Runs the editor until Enter; returns the final line.
std::string edit_line(InputKind kind, std::size_t fixedLength, bool lineEnd) {
  EchoState echo;
  echo.picture = &gfx_dest_picture();
  if (echo.picture->pixels.size() != std::size_t(echo.picture->width) * echo.picture->height) echo.picture = nullptr;
  if (echo.picture) {
    echo.savedPixels = echo.picture->pixels;
    echo.savedText = echo.picture->text;
  }
  LineEditor editor{kind, fixedLength, ""};
  for (;;) {
    std::string key = kbd_inkey();
    if (key.empty()) {
      blink_cursor(echo);
      time_wait_ms(POLL_MS);
      continue;
    }
    std::string appended;
    EditAction action = kbd_edit_key(editor, key, appended);
    if (action == EditAction::None) continue;
    hide_cursor(echo);
    switch (action) {
      case EditAction::Echo: txt_print(appended, false); break;
      case EditAction::Beep: txt_print(std::string(1, '\a'), false); break;
      case EditAction::Erase:
        // Back to the picture as it was, then the shorter line again.
        if (echo.picture) {
          ScreenWrite write(*echo.picture);
          echo.picture->pixels = echo.savedPixels;
          echo.picture->text = echo.savedText;
        }
        if (!editor.line.empty()) txt_print(editor.line, false);
        break;
      case EditAction::Done:
        if (lineEnd) txt_print("", true);
        return editor.line;
      case EditAction::None: break;
    }
  }
}

}  // namespace

// ---- Ring and polling ----

bool kbd_push_key(uint8_t character, uint8_t scanCode) {
  std::lock_guard<std::mutex> lock(ringMutex);
  check_key_pressed();
  if (waiting_locked() == RING_SIZE - 1) return false;
  ring[ringTail] = KeyEntry{character, scanCode};
  ringTail = (ringTail + 1) % RING_SIZE;
  return true;
}

int kbd_waiting() {
  std::lock_guard<std::mutex> lock(ringMutex);
  return waiting_locked();
}

void kbd_clear() {
  std::lock_guard<std::mutex> lock(ringMutex);
  ringHead = ringTail;
}

void kbd_reset() {
  std::lock_guard<std::mutex> lock(ringMutex);
  ringHead = ringTail = 0;
}

std::string kbd_inkey() {
  check_point();
  time_poll_tick();
  check_input_point();
  if (err_pending()) return "";
  {
    std::lock_guard<std::mutex> lock(ringMutex);
    if (waiting_locked() != 0) {
      const KeyEntry entry = ring[ringHead];
      ringHead = (ringHead + 1) % RING_SIZE;
      if (entry.character != 0) return std::string(1, char(entry.character));
      if (entry.scanCode == 0) return std::string(1, '\0');
      return std::string{'\0', char(entry.scanCode)};
    }
  }
  check_empty_poll();
  return "";
}

// ---- Line editor rules ----

bool kbd_line_value(const std::string& line, InputKind kind, std::size_t fixedLength, double& number,
                    std::string& text) {
  number = 0;
  text.clear();
  if (line.size() > MAX_LINE) return false;
  switch (kind) {
    case InputKind::Int16: return int16_value(line, number);
    case InputKind::Single: return single_value(line, number);
    case InputKind::FixedText: return line.size() <= fixedLength && text_value(line, text);
    case InputKind::Text: return text_value(line, text);
  }
  return false;
}

EditAction kbd_edit_key(LineEditor& editor, const std::string& key, std::string& appended) {
  appended.clear();
  if (key.empty() || key[0] == '\0') return EditAction::None;  // extended keys
  unsigned char c = key[0];
  switch (c) {
    case 13: return EditAction::Done;
    case 8:
      if (editor.line.empty()) return EditAction::None;
      editor.line.pop_back();
      return EditAction::Erase;
    case 7: return EditAction::Beep;
    case 10: case 11: case 12: case 28: case 29: case 30: case 31: return EditAction::None;
    case 9: appended.assign(8 - editor.line.size() % 8, ' '); break;
    default: appended.assign(1, char(c)); break;
  }
  std::string candidate = editor.line + appended;
  double number;
  std::string text;
  if (!kbd_line_value(candidate, editor.kind, editor.fixedLength, number, text)) {
    appended.clear();
    return EditAction::None;  // taken back: the line stays as it was
  }
  editor.line = candidate;
  return EditAction::Echo;
}

// ---- Line input ----

namespace {

// Runs the editor and reads its final line; false leaves the reset target.
bool input_value(InputKind kind, std::size_t length, bool lineEnd, double& number, std::string& text) {
  return kbd_line_value(edit_line(kind, length, lineEnd), kind, length, number, text);
}

}  // namespace

void kbd_input(int16_t& target, bool lineEnd) {
  target = 0;
  double number;
  std::string text;
  if (input_value(InputKind::Int16, 0, lineEnd, number, text)) target = int16_t(number);
}

void kbd_input(float& target, bool lineEnd) {
  target = 0;
  double number;
  std::string text;
  if (input_value(InputKind::Single, 0, lineEnd, number, text)) target = float(number);
}

void kbd_input(std::string& target, bool lineEnd) {
  target.clear();
  double number;
  std::string text;
  if (input_value(InputKind::Text, 0, lineEnd, number, text)) target = text;
}

void kbd_input_fixed(char* chars, std::size_t length, bool lineEnd) {
  std::memset(chars, ' ', length);
  double number;
  std::string text;
  if (input_value(InputKind::FixedText, length, lineEnd, number, text))
    std::memcpy(chars, text.data(), std::min(text.size(), length));
}
