// Errors of platform operations: the texts, the one pending error, the history
// that tests read, and the dialog that asks whether to go on. The dialog runs
// on the game thread at its next check point (check_point); the window installs
// a real one, and without it the answer is the default (go on, unless the
// headless key script said otherwise).
#include "platform/err.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>

namespace {

std::mutex errMutex;
std::optional<ErrorRecord> pendingError;
// Whether pendingError holds one: read without the lock by every check point.
std::atomic<bool> errorWaiting{false};
std::vector<ErrorRecord> history;
std::function<bool(const ErrorRecord&)> dialog;
std::function<void(int)> criticalDialog;
bool defaultAnswer = true;

// The routine's name from a compiler's function signature: "void
// InitEngine()" gives "InitEngine", "int Area::Run(int)" gives "Area::Run".
std::string routine_name(const char* signature) {
  std::string text = signature;
  std::size_t open = text.find('(');
  if (open == std::string::npos || open == 0) return text;
  std::size_t start = text.rfind(' ', open - 1);
  start = start == std::string::npos ? 0 : start + 1;
  return text.substr(start, open - start);
}

}  // namespace

std::string err_text(int number) {
  switch (number) {
    case ERR_ILLEGAL_FUNCTION_CALL: return "Illegal function call";
    case ERR_OVERFLOW: return "Overflow";
    case ERR_OUT_OF_MEMORY: return "Out of memory";
    case ERR_BAD_FILE_NAME_OR_NUMBER: return "Bad file name or number";
    case ERR_FILE_NOT_FOUND: return "File not found";
    case ERR_BAD_FILE_MODE: return "Bad file mode";
    case ERR_FILE_ALREADY_OPEN: return "File already open";
    case ERR_DEVICE_IO: return "Device I/O error";
    case ERR_DISK_FULL: return "Disk full";
    case ERR_INPUT_PAST_END: return "Input past end of file";
    case ERR_PERMISSION_DENIED: return "Permission denied";
    case ERR_PATH_NOT_FOUND: return "Path not found";
    case ERR_INVALID_HANDLE: return "Invalid handle";
    default: return "Unprintable error";
  }
}

void err_raise(int number, std::source_location where) {
  ErrorRecord record{number, err_text(number), routine_name(where.function_name())};
  {
    std::lock_guard<std::mutex> lock(errMutex);
    history.push_back(record);
    // Every operation checks before its work, so an older pending error has
    // had its dialog already; the newest one is the one to report.
    pendingError = record;
    errorWaiting.store(true);
  }
}

bool err_pending() { return errorWaiting.load(); }

bool err_check() {
  ErrorRecord record;
  std::function<bool(const ErrorRecord&)> ask;
  bool answer;
  {
    std::lock_guard<std::mutex> lock(errMutex);
    if (!pendingError) return true;
    record = *pendingError;
    pendingError.reset();
    errorWaiting.store(false);
    ask = dialog;
    answer = defaultAnswer;
  }
  if (ask) answer = ask(record);
  return answer;
}

void err_set_dialog(std::function<bool(const ErrorRecord&)> ask) {
  std::lock_guard<std::mutex> lock(errMutex);
  dialog = std::move(ask);
}

void err_set_default_answer(bool goOn) {
  std::lock_guard<std::mutex> lock(errMutex);
  defaultAnswer = goOn;
}

void err_set_critical_dialog(std::function<void(int)> show) {
  std::lock_guard<std::mutex> lock(errMutex);
  criticalDialog = std::move(show);
}

std::vector<ErrorRecord> err_history() {
  std::lock_guard<std::mutex> lock(errMutex);
  return history;
}

void err_reset() {
  std::lock_guard<std::mutex> lock(errMutex);
  pendingError.reset();
  errorWaiting.store(false);
  history.clear();
  dialog = nullptr;
  defaultAnswer = true;
}

void err_critical(int number) {
  std::function<void(int)> show;
  {
    std::lock_guard<std::mutex> lock(errMutex);
    show = criticalDialog;
  }
  std::fprintf(stderr, "Critical Error #%d\n", number);
  if (show) show(number);
  std::_Exit(1);
}
