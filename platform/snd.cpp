// Stand-in until the sound code lands.
#include "platform/snd.h"
SoundHandle snd_open(const std::string&, const std::string&, std::source_location) { return 0; }
void snd_play(SoundHandle, std::source_location) {}
void snd_loop(SoundHandle, std::source_location) {}
void snd_vol(SoundHandle, float, std::source_location) {}
void snd_stop(SoundHandle, std::source_location) {}
void snd_close(SoundHandle, std::source_location) {}
int32_t snd_playing(SoundHandle, std::source_location) { return 0; }
void snd_beep() {}
void snd_start(bool) {}
void snd_update() {}
void snd_shutdown() {}
bool snd_has_device() { return false; }
