// Errors raised by platform operations: numbers, texts, the pending error and
// the dialog that asks whether to go on. The game traps no errors; every
// operation that can fail takes the caller's source location so the dialog can
// name the game routine where it happened.
#pragma once
#include <functional>
#include <source_location>
#include <string>
#include <vector>

// The error numbers the platform raises.
constexpr int ERR_ILLEGAL_FUNCTION_CALL = 5;
constexpr int ERR_OVERFLOW = 6;
constexpr int ERR_OUT_OF_MEMORY = 7;
constexpr int ERR_BAD_FILE_NAME_OR_NUMBER = 52;
constexpr int ERR_FILE_NOT_FOUND = 53;
constexpr int ERR_BAD_FILE_MODE = 54;
constexpr int ERR_FILE_ALREADY_OPEN = 55;
constexpr int ERR_DEVICE_IO = 57;
constexpr int ERR_DISK_FULL = 61;
constexpr int ERR_INPUT_PAST_END = 62;
constexpr int ERR_PERMISSION_DENIED = 70;
constexpr int ERR_PATH_NOT_FOUND = 76;
constexpr int ERR_INVALID_HANDLE = 258;

// One raised error, as the dialog shows it.
struct ErrorRecord {
  int number = 0;          // error number, e.g. 5
  std::string text;        // error text, e.g. "Illegal function call"
  std::string where;       // the routine that called the failing operation ("InitEngine")
};

// The text of an error number ("Illegal function call" for 5).
std::string err_text(int number);

// Records an error of a platform operation; the dialog opens at the game
// thread's next check point ("after the failing step").
void err_raise(int number, std::source_location where = std::source_location::current());

// ---- Platform internals (display backends, check points, tests) ----

// True while a raised error waits for its dialog.
bool err_pending();
// Shows the pending error's dialog, if any: true when the player goes on (or
// nothing was pending), false when the program is to end.
bool err_check();
// Installs the dialog: it returns true for "Continue? Yes". Without one the
// default answer is given (err_set_default_answer).
void err_set_dialog(std::function<bool(const ErrorRecord&)> ask);
// The answer when no dialog is installed: true goes on (the default), false
// ends the program. The headless key script sets it.
void err_set_default_answer(bool goOn);
// Shows the "Critical Error #" dialog before err_critical ends the program.
void err_set_critical_dialog(std::function<void(int)> show);
// Every error raised since the last err_reset, oldest first (tests read it).
std::vector<ErrorRecord> err_history();
// Forgets pending and past errors; no dialog, the default answer goes on.
void err_reset();
// Out of memory: a "Critical Error #" dialog, then the program ends at once
// (exit code 1).
[[noreturn]] void err_critical(int number);
