// Sound-effect and music cues over the platform's sound operations.
#include "game/cues.h"

#include <cmath>

#include "game/state.h"
#include "platform/gfx.h"
#include "platform/snd.h"
#include "platform/sys.h"
#include "platform/txt.h"

static const char* const FIGHT_TRACKS[7] = {
    "Music\\Track-1.mp3", "Music\\Track-2.mp3", "Music\\Track-3.mp3", "Music\\Track-4.mp3",
    "Music\\Track-5.mp3", "Music\\Track-6.mp3", "Music\\Track-7.mp3",
};

// "ERROR WITH FILE:" and the name as two items of one line at the cursor.
static void PrintFileError(const std::string& fileName) {
  const std::string lead = "ERROR WITH FILE:";
  txt_print_fit(lead);
  txt_print(lead, false);
  txt_print_fit(fileName);
  txt_print(fileName, true);
}

void PlaySound(const std::string& key, float /*spare*/) {
  std::string fileName;
  // Every row is tested; the keys differ, so at most one matches.
  for (const SoundEntry& entry : SOUND_TABLE) {
    if (key == entry.key) fileName = entry.file;
  }
  effectHandle = snd_open(fileName, SOUND_CAPABILITIES);
  if (effectHandle == 0) {
    snd_beep();
    // Two items of one printed line, at whatever destination is current.
    PrintFileError(fileName);
  } else {
    snd_play(effectHandle);
  }
  // The effect plays out by itself; closing handle 0 does nothing.
  snd_close(effectHandle);
}

void PlayMusic(const std::string& kind) {
  std::string fileName;
  float track = 0;
  if (kind == "INTRO") fileName = "Music\\Intro.mp3";
  if (kind == "BUY") fileName = "Music\\Buy.mp3";
  if (kind == "FIGHT") {
    const float product = sys_rnd() * 7.0f;  // rounded to single before the floor
    track = std::floor(product) + 1;
    for (int n = 1; n <= 7; ++n) {
      if (track == n) fileName = FIGHT_TRACKS[n - 1];
    }
  }
  musicHandle = snd_open(fileName, SOUND_CAPABILITIES);
  if (musicHandle == 0) {
    snd_beep();
    gfx_set_dest(screenImage);
    txt_locate(10, 10);
    PrintFileError(fileName);
    return;
  }
  snd_vol(musicHandle, MUSIC_VOLUME);
  const bool looped = (kind == "BUY") | (kind == "INTRO");
  if (looped) {
    snd_loop(musicHandle);
  } else {
    snd_play(musicHandle);
  }
}
