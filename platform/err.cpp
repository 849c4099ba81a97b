// Stand-in until the error dialog lands.
#include "platform/err.h"
#include <cstdlib>
std::string err_text(int) { return ""; }
void err_raise(int, std::source_location) {}
bool err_pending() { return false; }
void err_check() {}
void err_set_dialog(std::function<bool(const ErrorRecord&)>) {}
std::vector<ErrorRecord> err_history() { return {}; }
void err_reset() {}
void err_critical(int) { std::abort(); }
