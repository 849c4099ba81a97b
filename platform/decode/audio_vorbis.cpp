// Ogg Vorbis through libsndfile (and so libvorbis), read from memory as the
// WAV decoder reads. The shared stb_vorbis build frees pointers it never
// allocated when a file's comment header is cut short or claims too many
// comments, so a damaged sound file crashed the game instead of failing to
// open.
#include "platform/decode/audio.h"

bool audio_decode_vorbis(const std::string& bytes, DecodedAudio& out) { return audio_decode_sndfile(bytes, out); }
