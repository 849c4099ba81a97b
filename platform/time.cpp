// Stand-in until the clock code lands.
#include "platform/time.h"
void time_sleep(int) {}
float time_timer() { return 0; }
std::string time_time_str() { return "00:00:00"; }
double time_now() { return 0; }
void time_wait_ms(double) {}
void time_use_virtual(bool, double) {}
void time_advance(double) {}
bool time_is_virtual() { return false; }
