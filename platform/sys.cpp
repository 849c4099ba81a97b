// Stand-in until the system code lands.
#include "platform/sys.h"
#include <thread>
float sys_rnd() { return 0; }
void sys_randomize(double) {}
void sys_title(const std::string&) {}
void sys_fullscreen(bool) {}
void sys_end() { throw ProgramEnd{0}; }
void sys_stop_program_thread() { throw ProgramEnd{0}; }
int sys_run(const std::function<void()>& game, const RunOptions&) {
  int code = 0;
  std::thread t([&] { try { game(); } catch (const ProgramEnd& e) { code = e.exitCode; } });
  t.join();
  return code;
}
void sys_check() {}
void sys_request_pause() {}
void sys_request_end() {}
bool sys_end_requested() { return false; }
std::string sys_window_title() { return ""; }
bool sys_fullscreen_wanted() { return true; }
uint32_t sys_rnd_state() { return 0; }
void sys_set_rnd_state(uint32_t) {}
void sys_reset() {}
