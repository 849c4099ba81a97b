// Fuzzes the field readers behind file_input_str and file_input_num on
// arbitrary file bytes. The first byte picks the kinds of the reads (two bits
// each, repeating): a text field, a single-precision or a double-precision
// number. Checks what callers rely on: every read either moves on or reports
// the end of the file, numbers are finite and fit their precision, 0 comes
// with an overflow, and an unquoted text holds no separator and no trailing
// blank.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/file.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const uint8_t kinds = data[0];
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  std::size_t pos = 0;
  for (int read = 0;; read++) {
    const int kind = (kinds >> (2 * (read % 4))) & 3;
    const std::size_t before = pos;
    FieldResult result;
    if (kind == 0 || kind == 3) {
      std::string text;
      const bool quoted = pos < bytes.size() && bytes.find_first_not_of(" \t", pos) != std::string::npos &&
                          bytes[bytes.find_first_not_of(" \t", pos)] == '"';
      result = file_read_text_field(bytes, pos, text);
      if (result == FieldResult::EndOfFile) Check(text.empty());
      if (!quoted) {
        Check(text.find_first_of(",\r\n") == std::string::npos);
        Check(text.empty() || (text.back() != ' ' && text.back() != '\t'));
      }
      Check(text.find('\x1a') == std::string::npos);
    } else {
      const NumberType type = kind == 1 ? NumberType::Single : NumberType::Double;
      double value = -1;
      result = file_read_number_field(bytes, pos, type, value);
      Check(std::isfinite(value));
      if (type == NumberType::Single) Check(double(float(value)) == value);
      if (result != FieldResult::Ok) Check(value == 0);
      Check(!std::signbit(value) || value != 0);  // no negative zero
    }
    Check(pos <= bytes.size());
    if (result == FieldResult::EndOfFile) {
      Check(pos == before || pos <= bytes.size());
      break;
    }
    Check(pos > before);  // a read that is not at the end takes something
  }
  return 0;
}
