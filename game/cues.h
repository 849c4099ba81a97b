// Sound-effect and music cues: a cue key becomes a sound file started
// through the platform. Effects are fire-and-forget; the music track stays
// in musicHandle for its callers to stop and close.
#pragma once
#include <string>

// Effect keys with their files, in the order they are tested.
struct SoundEntry {
  const char* key;
  const char* file;
};
constexpr int SOUND_COUNT = 16;
constexpr SoundEntry SOUND_TABLE[SOUND_COUNT] = {
    {"BAUGHT", "Sounds\\Bo.sfx"},
    {"BUY", "Sounds\\Buy.sfx"},
    {"SHIELD", "Sounds\\Dsc.sfx"},
    {"EXITBUY", "Sounds\\Exitbuy.sfx"},
    {"EXPL", "Sounds\\Expl.mp3"},
    {"EDR", "sounds\\EDR.sfx"},
    {"MENU", "Sounds\\Menu.sfx"},
    {"MIRV", "Sounds\\Mirv.mp3"},
    {"SECRET", "sounds\\SECRET.sfx"},
    {"SELECT", "Sounds\\Select.sfx"},
    {"SHOOT", "Sounds\\Shoot.mp3"},
    {"SP", "Sounds\\SP.sfx"},
    {"SWICHM", "Sounds\\SWICHM.sfx"},
    {"HUMILIATION", "Sounds\\Humiliation.sfx"},
    {"EXIT", "Sounds\\Gamexit.sfx"},
    {"WHIZZ", "Sounds\\whizz.sfx"},
};

// Gain of every music track (1.0 = full).
constexpr float MUSIC_VOLUME = 0.25f;
// Every sound is opened with these capabilities.
constexpr const char* SOUND_CAPABILITIES = "VOL,SYNC";

// Starts the effect of a key and closes its handle at once; a key that is not
// in the table, or a file that does not open, beeps and prints
// "ERROR WITH FILE:" at the destination's cursor. `spare` is never read.
void PlaySound(const std::string& key, float spare = 0);
// Opens the track of a kind ("INTRO", "BUY", "FIGHT") into musicHandle and
// starts it; does not touch the previous track.
void PlayMusic(const std::string& kind);
