// Writing an output file so that a failure never costs the old one: the new
// contents go into a new file beside the old, which takes its name only once
// they are complete and on the disk; where no new file may stand in for the
// old one, the file itself is written, but only at the finish and once the
// new contents are known to fit. The text files (file.cpp) and screenshots
// (img_save_png) use it; paths are host paths. Every failure is an errno,
// never raised here.
#pragma once
#include <string>
#include <string_view>

// How an open output is written. Decided once, by output_open; the one later
// change is the finish's fallback when the new file may not take the name.
enum class OutputWay {
  Beside,  // into a new file beside the old one, which it replaces at the finish
  Over,    // held until the finish, then written over the file itself once it is known to fit
  Stream,  // into the file itself as it comes (a device or a pipe)
};

struct Output {
  OutputWay way = OutputWay::Beside;
  int fd = -1;           // the file being written (the new one, or the file itself)
  int hold = -1;         // Beside: a second descriptor of the new file's open, which keeps its lock until it has the name
  std::string temp;      // Beside: the new file ("" once it has the name, or when there is none)
  std::string target;    // the file that gets the contents (for a link, the file it names)
  std::string contents;  // everything written so far (not kept for a stream)
  int failure = 0;       // the errno of a failure still to be reported (no new file could be made)
};

// Opens the file at that path for output, leaving the file as it is; the
// errno when the open fails (nothing is then open), else 0. A failure that
// leaves nothing to open in place (no room for the new file, a device error)
// is kept in `failure` and given by the first write or the finish.
int output_open(const std::string& path, Output& out);
// Adds bytes to the output; the errno of a failed write, else 0.
int output_write(Output& out, std::string_view bytes);
// Puts the contents in place: on the disk first, then under the file's name;
// the errno of a failure, else 0. Until it returns 0 the old file stays as it
// was, except that a failure after the contents were written in place leaves
// them there.
int output_finish(Output& out);
// Closes the output and removes its new file: the old file stays. Safe to
// call more than once and on an output that was never opened.
void output_drop(Output& out);
