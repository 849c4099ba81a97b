// Text files by number: open, close, write a line, read a text or a number
// field. Game file names use "\" between folder and file and are found
// without regard to letter case.
#pragma once
#include <cstdint>
#include <source_location>
#include <string>
#include "platform/fixed_text.h"

// As file_input_str; false when the variable must stay unchanged (52, 54).
bool file_input_str_checked(int number, std::string& target, std::source_location where);

enum class FileMode { Input, Output };
enum class NumberType { Single, Double };

void file_open(const std::string& fileName, FileMode mode, int number,
               std::source_location where = std::source_location::current());
// Closes that file; -1 closes every open file. An output file is finished
// here: its lines are made safe on the disk and it takes the place of the
// file of that name, which stays as it was until then (a file written in
// place gets its lines here, once they are known to fit). A failure raises 61
// "Disk full" or 57 "Device I/O error" in the calling routine, and the old
// file stays.
void file_close(int number = -1, std::source_location where = std::source_location::current());
// The text's bytes, one blank when asked, then CR LF. The first write that
// fails raises 61 or 57 and drops the new file; the file's later writes do
// nothing until it is closed.
void file_print(int number, const std::string& text, bool trailingBlank,
                std::source_location where = std::source_location::current());
// Reads one text field (quotes, commas, line ends).
void file_input_str(int number, std::string& target, std::source_location where = std::source_location::current());
template <std::size_t N>
void file_input_str(int number, FixedText<N>& target, std::source_location where = std::source_location::current()) {
  std::string text;
  bool ok = file_input_str_checked(number, text, where);
  if (ok) target.assign(text);
}
// Reads the next number, rounded to the target's precision.
double file_input_num(int number, NumberType type, std::source_location where = std::source_location::current());

// ---- Platform internals ----

// The host path of a game file name: "\" (or "/") to "/", each part matched
// in any letter case against what exists (the exact spelling first);
// unmatched parts are kept as written. Names stay inside the game folder: an
// absolute name or a ".." part gives "" (an open refuses it as "Path not
// found").
std::string file_resolve(const std::string& gameName);
// Reads a whole file into bytes (pictures, sounds); false when it cannot.
bool file_read_all(const std::string& gameName, std::string& bytes);
// The program ends with files open (window closed, Break, No in the error
// dialog): every file is closed, and an output file the game has not closed
// is dropped, so the file it was to replace stays as it was. Raises nothing.
void file_abandon();
// The error number for a write, flush, sync or close that failed with that
// errno: 61 "Disk full" when there is no room, else 57 "Device I/O error".
int file_write_error(int error);
// A write past the file-size limit then fails with EFBIG, which is reported
// as a failed write, instead of ending the program (what SIGXFSZ does at its
// default). Called at start-up (sys_run) and at every output open; a handler
// that someone else set stays.
void file_ignore_size_signal();

// The field readers on a byte buffer (the open file's whole contents); pos is
// the next byte and moves past the field and its separator. A byte 26 counts
// as the end of the buffer.
enum class FieldResult { Ok, EndOfFile, Overflow };
// A text field: quotes, commas, the four line ends, trailing blanks trimmed.
FieldResult file_read_text_field(const std::string& bytes, std::size_t& pos, std::string& text);
// A number field; value is 0 on EndOfFile and Overflow.
FieldResult file_read_number_field(const std::string& bytes, std::size_t& pos, NumberType type, double& value);
