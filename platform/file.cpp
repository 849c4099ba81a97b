// Stand-in until the file code lands.
#include "platform/file.h"
void file_open(const std::string&, FileMode, int, std::source_location) {}
void file_close(int) {}
void file_print(int, const std::string&, bool, std::source_location) {}
void file_input_str(int, std::string& t, std::source_location) { t.clear(); }
bool file_input_str_checked(int, std::string& t, std::source_location) { t.clear(); return true; }
double file_input_num(int, NumberType, std::source_location) { return 0; }
std::string file_resolve(const std::string& n) { return n; }
bool file_read_all(const std::string&, std::string&) { return false; }
