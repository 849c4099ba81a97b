// quorl6-replay: runs the game headless in a game folder from a key script,
// on the virtual clock, and writes screenshots, so that a run can be replayed
// exactly and its screens looked at. See the README's section for developers.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "game/loop.h"
#include "platform/err.h"
#include "platform/gfx.h"
#include "platform/sys.h"

namespace {

// Printed to stderr after a bad argument. The defaults quoted here are plain text: the values in
// force come from RunOptions and the assignments at the top of main, so a changed default has to
// be edited in both places.
const char* USAGE =
    "usage: quorl6-replay [options]\n"
    "  --folder DIR       the game folder to run in (default: the current folder)\n"
    "  --script FILE      the key script ('-' reads it from standard input)\n"
    "  --keys TEXT        the key script given inline (after --script's, if both)\n"
    "  --start HH:MM:SS   the virtual clock's start (default 12:00:00)\n"
    "  --shots DIR        where {SHOT} and the final screenshot final.png go\n"
    "  --limit SECONDS    end the run after that long on its clock (default 3600, 0 = none)\n"
    "  --real-limit SEC   end a hung run after that much real time (default 600, 0 = none)\n"
    "  --real-clock       run on the real clock instead of the virtual one\n"
    "  --sound            open the audio device\n"
    "Exit code: the game's (0 when it ended normally), 1 when it stopped on an\n"
    "exception, 2 for bad arguments or a bad script, 124 when a limit ended it.\n";

// Takes hours, minutes and seconds to seconds since midnight: "01:02:03" gives 3600 + 120 + 3 =
// 3723. On failure `seconds` keeps its old value.
bool parse_start(const std::string& text, double& seconds) {
  int h = 0, m = 0, s = 0;
  char tail = 0;
  // The trailing %c catches leftovers: "12:00:00x" converts four items instead of three and is
  // refused.
  if (std::sscanf(text.c_str(), "%d:%d:%d%c", &h, &m, &s, &tail) == 3 && h >= 0 && h < 24 && m >= 0 && m < 60 &&
      s >= 0 && s < 60) {
    seconds = h * 3600.0 + m * 60.0 + s;
    return true;
  }
  return false;
}

// Fractions are accepted. `seconds` is overwritten even when the result is false, so a caller must
// not use it then.
bool parse_seconds(const std::string& text, double& seconds) {
  char* end = nullptr;
  seconds = std::strtod(text.c_str(), &end);
  // An empty text leaves `end` on the terminator just as a complete number does, hence the
  // separate test; "5s" stops at the 's' and fails. The comparison also refuses NaN.
  return !text.empty() && *end == '\0' && seconds >= 0;
}

// Appends to `script` rather than replacing it. An empty input counts as success and adds nothing.
bool read_script(const std::string& name, std::string& script) {
  std::stringstream all;
  if (name == "-") {
    all << std::cin.rdbuf();
  } else {
    std::ifstream in(name, std::ios::binary);
    if (!in) return false;
    all << in.rdbuf();
  }
  script += all.str();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  RunOptions options;
  options.headless = true;
  options.virtualClock = true;
  options.sound = false;
  options.realTimeLimit = 600;
  std::string folder = ".", scriptFile, keys;
  for (int i = 1; i < argc; i++) {
    std::string arg = argv[i];
    // An option that needs a value but comes last matches no branch below and ends as a bad
    // argument.
    bool hasValue = i + 1 < argc;
    bool ok = true;
    if (arg == "--folder" && hasValue) folder = argv[++i];
    else if (arg == "--script" && hasValue) scriptFile = argv[++i];
    else if (arg == "--keys" && hasValue) keys = argv[++i];
    else if (arg == "--start" && hasValue) ok = parse_start(argv[++i], options.clockStart);
    else if (arg == "--shots" && hasValue) options.shotFolder = argv[++i];
    else if (arg == "--limit" && hasValue) ok = parse_seconds(argv[++i], options.timeLimit);
    else if (arg == "--real-limit" && hasValue) ok = parse_seconds(argv[++i], options.realTimeLimit);
    else if (arg == "--real-clock") options.virtualClock = false;
    else if (arg == "--sound") options.sound = true;
    else ok = false;
    if (!ok) {
      std::fprintf(stderr, "quorl6-replay: bad argument %s\n%s", arg.c_str(), USAGE);
      return 2;
    }
  }
  // Read before the change of folder below, so a relative script path is resolved against the
  // caller's folder.
  if (!scriptFile.empty() && !read_script(scriptFile, options.keyScript)) {
    std::fprintf(stderr, "quorl6-replay: cannot read the script %s\n", scriptFile.c_str());
    return 2;
  }
  options.keyScript += keys;
  std::error_code ec;
  if (!options.shotFolder.empty()) {
    // Made absolute while the caller's folder is still current; otherwise a relative path would
    // point inside the game folder.
    options.shotFolder = std::filesystem::absolute(options.shotFolder).string();
    std::filesystem::create_directories(options.shotFolder, ec);
  }
  std::filesystem::current_path(folder, ec);
  if (ec) {
    std::fprintf(stderr, "quorl6-replay: cannot enter the game folder %s\n", folder.c_str());
    return 2;
  }

  int code = sys_run([] { RunGame(); }, options);

  // A failed save only warns; the exit code stays the run's own.
  if (!options.shotFolder.empty() && !img_save_png(0, options.shotFolder + "/final.png"))
    std::fprintf(stderr, "quorl6-replay: could not write final.png\n");
  // The recorded errors go to stdout with the exit code, while the tool's own complaints go to
  // stderr.
  for (const ErrorRecord& e : err_history())
    std::printf("Unhandled Error #%d in %s: %s\n", e.number, e.where.c_str(), e.text.c_str());
  std::printf("exit code %d\n", code);
  return code;
}
