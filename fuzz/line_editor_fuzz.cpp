// Fuzzes the line editor's rules: arbitrary key sequences applied to a line
// of each target kind. The first byte picks the kind (low two bits) and a
// fixed text's length (the rest); then each byte is a key, a zero byte
// taking the next byte as an extended key's scan code. Checks that the line
// always reads as a valid value of its kind, stays within 255 characters,
// and that each value lies in its kind's range.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/kbd.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckValue(const LineEditor& editor) {
  double number = 0;
  std::string text;
  Check(editor.line.size() <= 255);
  Check(kbd_line_value(editor.line, editor.kind, editor.fixedLength, number, text));
  switch (editor.kind) {
    case InputKind::Int16:
      Check(number >= -32768 && number <= 32767 && number == std::floor(number));
      break;
    case InputKind::Single:
      Check(std::isfinite(number) && double(float(number)) == number);
      break;
    case InputKind::FixedText:
      Check(text.size() <= editor.fixedLength);
      break;
    case InputKind::Text:
      Check(text.size() <= editor.line.size());
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const InputKind kinds[4] = {InputKind::Int16, InputKind::Single, InputKind::FixedText, InputKind::Text};
  LineEditor editor{kinds[data[0] & 3], std::size_t(data[0] >> 2), ""};
  for (std::size_t i = 1; i < size; i++) {
    std::string key(1, char(data[i]));
    if (data[i] == 0 && i + 1 < size) key += char(data[++i]);
    const std::string before = editor.line;
    std::string appended;
    const EditAction action = kbd_edit_key(editor, key, appended);
    switch (action) {
      case EditAction::Echo: Check(editor.line == before + appended && !appended.empty()); break;
      case EditAction::Erase: Check(editor.line.size() + 1 == before.size()); break;
      case EditAction::None:
      case EditAction::Beep:
      case EditAction::Done: Check(editor.line == before && appended.empty()); break;
    }
    CheckValue(editor);
    if (action == EditAction::Done) break;
  }
  return 0;
}
