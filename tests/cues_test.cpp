// Sound-effect and music cues, with present, missing and unknown files.
#include <gtest/gtest.h>

#include "game/cues.h"
#include "game/state.h"
#include "platform/gfx.h"
#include "platform/snd.h"
#include "platform/time.h"
#include "platform/txt.h"
#include "tests/support/game_fixture.h"

// A battle-sized picture as the screen and destination, cursor at row 3.
static PictureHandle TextPicture() {
  const PictureHandle picture = img_new(1920, 1080, 32);
  gfx_screen(picture);
  txt_locate(3, 1);
  return picture;
}

// One effect key, the only file in the folder and the text expected on row 3. An empty text also
// stands for success: the test derives from it whether a beep is due and whether a handle must be
// left.
struct EffectCase {
  const char* key;
  const char* present;  // file put in the folder, or nullptr
  const char* printed;  // row 3 afterwards
};

class PlaySoundKeys : public ::testing::TestWithParam<EffectCase> {};

// Keys must match exactly: "expl" and " EXPL" fail even with Expl.mp3 in place, and their message
// ends at the colon because no file name was found for them. A known key without its file names
// the path it tried.
TEST_P(PlaySoundKeys, StartsTheEffectOrReportsTheFile) {
  const EffectCase c = GetParam();
  TempGameFolder folder;
  if (c.present) folder.write(c.present, SilentWav());
  RunHeadless([c] {
    ResetState();
    const PictureHandle picture = TextPicture();
    const double before = time_now();
    PlaySound(c.key, 12345);  // the second argument has no effect
    const bool failed = c.printed[0] != '\0';
    EXPECT_EQ(time_now() - before >= 0.25, failed);  // the beep holds the caller 0.25 s
    EXPECT_EQ(screen_row_text(picture, 3), c.printed);
    EXPECT_EQ(effectHandle != 0, !failed);
    // The handle is closed at once: using it again is an illegal call.
    if (effectHandle != 0) {
      // Clears earlier errors, so the front entry of the history can only come from the snd_stop
      // below.
      err_reset();
      snd_stop(effectHandle);
      ASSERT_FALSE(err_history().empty());
      EXPECT_EQ(err_history().front().number, ERR_ILLEGAL_FUNCTION_CALL);
    }
  });
}

INSTANTIATE_TEST_SUITE_P(
    Keys, PlaySoundKeys,
    ::testing::Values(EffectCase{"EXPL", "Sounds/Expl.mp3", ""},
                      EffectCase{"EDR", "Sounds/EDR.sfx", ""},  // "sounds\EDR.sfx" found in any case
                      EffectCase{"SECRET", "Sounds/SECRET.sfx", ""},
                      EffectCase{"EXPL", nullptr, "ERROR WITH FILE:Sounds\\Expl.mp3"},
                      EffectCase{"HUMILIATION", nullptr, "ERROR WITH FILE:Sounds\\Humiliation.sfx"},
                      EffectCase{"expl", "Sounds/Expl.mp3", "ERROR WITH FILE:"},
                      EffectCase{" EXPL", "Sounds/Expl.mp3", "ERROR WITH FILE:"},
                      EffectCase{"", nullptr, "ERROR WITH FILE:"}));

TEST(PlaySound, OverlappingEffects) {
  TempGameFolder folder;
  folder.write("Sounds/Expl.mp3", SilentWav(22050));
  RunHeadless([] {
    ResetState();
    PlaySound("EXPL");
    // Kept aside because the second call overwrites effectHandle.
    const SoundHandle first = effectHandle;
    PlaySound("EXPL");
    EXPECT_NE(effectHandle, 0);
    EXPECT_NE(effectHandle, first);  // each call opens its own copy
  });
}

// With cells 8 pixels wide, a 1920-pixel row has 240 columns. From column 230 only 11 are left,
// too few for the 16 characters of the message, so all of it goes to row 4.
TEST(PlaySound, FailureTextMovesToTheNextRowWhenItDoesNotFit) {
  TempGameFolder folder;
  RunHeadless([] {
    ResetState();
    const PictureHandle picture = TextPicture();
    txt_locate(3, 230);
    PlaySound("NOPE");
    EXPECT_EQ(screen_row_text(picture, 4), "ERROR WITH FILE:");
  });
}

TEST(PlayMusic, MissingTrackDuringAMatch) {
  TempGameFolder folder;
  RunHeadless([] {
    ResetState();
    screenImage = img_new(1920, 1080, 32);
    gfx_screen(screenImage);
    const PictureHandle other = img_new(1920, 1080, 32);
    // Drawing is aimed at another picture first, so the message reaches screenImage only if
    // PlayMusic switches the destination itself.
    gfx_set_dest(other);
    PlayMusic("BUY");
    EXPECT_EQ(musicHandle, 0);
    EXPECT_EQ(gfx_dest(), screenImage);
    EXPECT_EQ(screen_row_text(screenImage, 10), "         ERROR WITH FILE:Music\\Buy.mp3");
  });
}

TEST(PlayMusic, LoopedAndOnceTracks) {
  TempGameFolder folder;
  folder.write("Music/Intro.mp3", SilentWav(220));
  folder.write("Music/Buy.mp3", SilentWav(220));
  // FIGHT picks its track at random, so all seven must be there for it to open.
  for (int n = 1; n <= 7; ++n) folder.write("Music/Track-" + std::to_string(n) + ".mp3", SilentWav(220));
  RunHeadless([] {
    ResetState();
    for (const char* kind : {"INTRO", "BUY", "FIGHT"}) {
      PlayMusic(kind);
      ASSERT_NE(musicHandle, 0) << kind;
      EXPECT_EQ(snd_playing(musicHandle), -1) << kind;
      time_wait_ms(1000);  // ten times the track's length
      // A looped track still reports -1 after the wait, while a fight track has played once and
      // reports 0.
      EXPECT_EQ(snd_playing(musicHandle), std::string(kind) == "FIGHT" ? 0 : -1) << kind;
      snd_stop(musicHandle);
      snd_close(musicHandle);
    }
  });
}

// The folder holds no tracks, so each call fails and its message shows which one was picked. The
// values sit at the edges: 2396745 x 7 = 16777215 is just below 2^24 and gives track 1, while
// 2396746 x 7 = 16777222 passes it and gives track 2.
TEST(PlayMusic, FightTrackFromOneRandomValue) {
  TempGameFolder folder;
  RunHeadless([] {
    ResetState();
    // Value v / 2^24 picks track floor(v / 2^24 x 7) + 1.
    struct Case { uint32_t value; const char* file; };
    for (Case c : {Case{0, "Music\\Track-1.mp3"}, Case{2396745, "Music\\Track-1.mp3"},
                   Case{2396746, "Music\\Track-2.mp3"}, Case{8388608, "Music\\Track-4.mp3"},
                   Case{0xFFFFFF, "Music\\Track-7.mp3"}}) {
      screenImage = 0;
      const PictureHandle picture = TextPicture();
      screenImage = picture;
      RndSetNext(c.value);
      PlayMusic("FIGHT");
      // The state still equals the value set up, so the call drew exactly one random number; a
      // second draw would have moved it on.
      EXPECT_EQ(sys_rnd_state(), c.value);
      EXPECT_EQ(screen_row_text(picture, 10), std::string(9, ' ') + "ERROR WITH FILE:" + c.file);
    }
  });
}
