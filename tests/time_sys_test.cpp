// The clock, sleeps, random numbers, errors and the game thread's life:
// check points, Pause, window close, the time limit, sys_end.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "game/loop.h"
#include "platform/err.h"
#include "platform/file.h"
#include "platform/gfx.h"
#include "platform/kbd.h"
#include "platform/picture.h"
#include "platform/sys.h"
#include "platform/time.h"
#include "platform/txt.h"
#include "tests/support/platform_fixture.h"
#include "tests/support/screen_text.h"

using SysTest = PlatformTest;

// ---- Random numbers ----

TEST_F(SysTest, RndFollowsTheFormulaFromStateZero) {
  // 0 * 16598013 + 12820163 = 12820163 = 0xC39EC3; each next state by hand
  // from the one before, low 24 bits kept.
  const uint32_t states[] = {0xC39EC3, 0x5B8E7A, 0x1B5B55};
  sys_set_rnd_state(0);
  for (uint32_t state : states) {
    EXPECT_EQ(float(state) / 16777216.0f, sys_rnd());
    EXPECT_EQ(state, sys_rnd_state());
  }
}

TEST_F(SysTest, RandomizeFoldsTheUpperHalfOfTheSeedAndKeepsTheLowByte) {
  struct Case {
    uint32_t before;
    double seed;
    uint32_t after;      // worked out by hand
    uint32_t nextState;  // one sys_rnd later
  };
  const Case cases[] = {
      // 1.0 = 0x3FF00000'00000000: h = 0x3FF00000, t & 0xFFFF = 0x3FF0.
      {0xC39EC3, 1.0, 0x3FF0C3, 0xAE987A},
      // 43200.0 = 0x40E51800'00000000: 0x1800 ^ 0x40E5 = 0x58E5.
      {0x123456, 43200.0, 0x58E556, 0xA1C6C1},
      // 0.0: t = 0, only the low byte stays.
      {0xABCDEF, 0.0, 0x0000EF, 0},
  };
  for (const Case& c : cases) {
    sys_set_rnd_state(c.before);
    sys_randomize(c.seed);
    EXPECT_EQ(c.after, sys_rnd_state()) << c.seed;
    if (c.nextState) {
      sys_rnd();
      EXPECT_EQ(c.nextState, sys_rnd_state()) << c.seed;
    }
  }
}

// ---- Clock ----

TEST_F(SysTest, TimerCountsInSteps) {
  // Each call moves the virtual clock 1 ms before reading it.
  struct Case {
    double start;
    float expected;
  };
  const Case cases[] = {
      {0.0, 0.0f},                     // 0.0182 ticks rounds to 0
      {10.0, 10.0f},                   // 182.0182 ticks
      {10.03, float(183 / 18.2)},      // 182.5642 ticks rounds up to 183
      {43200.0, 43200.0f},             // 786240.0182 ticks
  };
  for (const Case& c : cases) {
    time_use_virtual(true, c.start);
    EXPECT_FLOAT_EQ(c.expected, time_timer()) << c.start;
  }
}

TEST_F(SysTest, TimeStringIsTheTimeOfDay) {
  struct Case {
    double start;
    const char* expected;
  };
  const Case cases[] = {
      {0.0, "00:00:00"}, {3725.9995, "01:02:06"}, {86398.5, "23:59:58"}, {86399.9995, "00:00:00"},
  };
  for (const Case& c : cases) {
    time_use_virtual(true, c.start);
    EXPECT_EQ(c.expected, time_time_str()) << c.start;
  }
}

TEST_F(SysTest, LoopSpeedMeasurementEndsWithAFixedCount) {
  // The first run's measurement: wait for a change of the second, then count
  // passes of a loop reading the time until the next change.
  time_use_virtual(true, 100.25);
  std::string first = time_time_str();
  std::string now;
  while ((now = time_time_str()) == first) {}
  long count = 0;
  std::string start = now;
  while (time_time_str() == start) count++;
  EXPECT_EQ(999, count);  // 1000 calls in the second, the last one sees the change
}

// ---- Sleeping ----

TEST_F(SysTest, SleepWaitsItsSecondsAndKeysAlreadyWaitingDoNotEndIt) {
  kbd_push_key('a', 0);
  double start = time_monotonic();
  time_sleep(2);
  EXPECT_DOUBLE_EQ(2.0, time_monotonic() - start);
  EXPECT_EQ(1, kbd_waiting());
}

TEST_F(SysTest, KeyPressedDuringSleepEndsItAndStaysInTheRing) {
  struct Case {
    int seconds;
    const char* script;
    double expectedSeconds;
  };
  const Case cases[] = {
      {0, "{WAIT 500}a", 0.5},   // until a key
      {5, "{WAIT 1500}a", 1.5},  // ended early by a key
      {1, "{WAIT 3000}a", 1.0},  // the key comes too late
  };
  for (const Case& c : cases) {
    double elapsed = -1;
    std::string key;
    int code = RunGame(
        [&] {
          double start = time_monotonic();
          time_sleep(c.seconds);
          elapsed = time_monotonic() - start;
          key = kbd_waiting() ? kbd_inkey() : "";
        },
        c.script);
    EXPECT_EQ(0, code);
    EXPECT_NEAR(c.expectedSeconds, elapsed, 0.011) << c.script;
    EXPECT_EQ(c.expectedSeconds < c.seconds || c.seconds == 0 ? "a" : "", key) << c.script;
  }
}

// ---- Errors ----

TEST_F(SysTest, ErrorTexts) {
  const std::pair<int, const char*> cases[] = {
      {5, "Illegal function call"}, {6, "Overflow"},           {52, "Bad file name or number"},
      {53, "File not found"},       {54, "Bad file mode"},     {55, "File already open"},
      {62, "Input past end of file"}, {70, "Permission denied"}, {76, "Path not found"},
      {258, "Invalid handle"},
  };
  for (auto [number, text] : cases) EXPECT_EQ(text, err_text(number));
}

void FailingRoutine() { file_open("missing.txt", FileMode::Input, 1); }

TEST_F(SysTest, ErrorDialogOpensAtTheNextCheckPointAndNamesTheRoutine) {
  std::vector<ErrorRecord> asked;
  err_set_dialog([&](const ErrorRecord& r) {
    asked.push_back(r);
    return true;
  });
  FailingRoutine();
  EXPECT_TRUE(err_pending());
  EXPECT_TRUE(asked.empty());  // not yet: after the failing step
  check_point();
  ASSERT_EQ(1u, asked.size());
  EXPECT_EQ(53, asked[0].number);
  EXPECT_EQ("File not found", asked[0].text);
  EXPECT_EQ("FailingRoutine", asked[0].where);
  EXPECT_FALSE(err_pending());
  EXPECT_EQ(1u, err_history().size());
}

TEST_F(SysTest, NoInTheDialogEndsTheGameAtTheNextStep) {
  struct Case {
    const char* script;
    bool dialogSaysYes;
    bool ranOn;
  };
  const Case cases[] = {
      {"", true, true},
      {"{ERRORS STOP}", true, false},  // the script's answer
      {"{ERRORS GO}", true, true},
  };
  for (const Case& c : cases) {
    err_reset();
    bool ranOn = false;
    int code = RunGame(
        [&] {
          FailingRoutine();
          time_timer();  // the next step's check point
          ranOn = true;
        },
        c.script);
    EXPECT_EQ(0, code) << c.script;
    EXPECT_EQ(c.ranOn, ranOn) << c.script;
    ASSERT_EQ(1u, err_history().size());
    EXPECT_EQ(53, err_history()[0].number);
  }
  // An installed dialog answering No.
  err_reset();
  err_set_dialog([](const ErrorRecord&) { return false; });
  bool ranOn = false;
  RunGame([&] {
    FailingRoutine();
    sys_rnd();
    ranOn = true;
  });
  EXPECT_FALSE(ranOn);
}

TEST_F(SysTest, ACheckPointReachedInsideAnotherReturnsAtOnce) {
  // A dialog that raises another error and reaches a check point, as any
  // platform operation it called would: that error's dialog waits for the
  // next check point instead of opening inside the first.
  int shown = 0, depth = 0, deepest = 0;
  err_set_dialog([&](const ErrorRecord&) {
    deepest = std::max(deepest, ++depth);
    if (++shown == 1) {
      err_raise(ERR_OVERFLOW);
      check_point();
    }
    --depth;
    return true;
  });
  err_raise(ERR_ILLEGAL_FUNCTION_CALL);
  check_point();
  EXPECT_EQ(1, shown);
  EXPECT_EQ(1, deepest);
  EXPECT_TRUE(err_pending());
  check_point();
  EXPECT_EQ(2, shown);
  EXPECT_EQ(1, deepest);
}

TEST_F(SysTest, InkeyGivesNothingWhileAnErrorIsPending) {
  // An error raised by another thread after the check point.
  kbd_push_key('a', 0);
  err_set_dialog([](const ErrorRecord&) {
    err_raise(5);  // a second error raised while the first one's dialog is up
    return true;
  });
  err_raise(5);
  EXPECT_EQ("", kbd_inkey());
  EXPECT_EQ(1, kbd_waiting());
}

TEST_F(SysTest, CriticalErrorEndsTheProgramAtOnce) {
  EXPECT_EXIT(err_critical(7), ::testing::ExitedWithCode(1), "Critical Error #7");
}

// ---- Game thread ----

TEST_F(SysTest, GameThreadEndsInEveryWay) {
  struct Case {
    const char* name;
    std::function<void()> body;
    const char* script;
    int code;
  };
  const Case cases[] = {
      {"returns", [] {}, "", 0},
      {"stop", [] { sys_stop_program_thread(); }, "", 0},
      {"close while polling", [] { for (;;) kbd_inkey(); }, "{WAIT 100}{CLOSE}", 0},
      {"close while sleeping", [] { for (;;) time_sleep(0); }, "{CLOSE}", 0},
      {"close while paused", [] { for (;;) kbd_inkey(); }, "{PAUSE}{WAIT 100}{CLOSE}", 0},
      {"exception", [] { throw std::runtime_error("broken"); }, "", 1},
      {"bad script", [] {}, "{NOSUCHKEY}", 2},
  };
  for (const Case& c : cases) EXPECT_EQ(c.code, RunGame(c.body, c.script)) << c.name;
}

TEST_F(SysTest, EndingClosesEveryFile) {
  RunGame([] {
    file_open("out.txt", FileMode::Output, 1);
    file_print(1, "kept", false);
    sys_stop_program_thread();
  });
  EXPECT_EQ("kept\r\n", ReadFile("out.txt"));
}

TEST_F(SysTest, TimeLimitEndsAHangingRun) {
  RunOptions options = HeadlessOptions();
  options.timeLimit = 5;
  testing::internal::CaptureStderr();
  int code = RunGame([] { for (;;) kbd_inkey(); }, "ab", options);
  std::string message = testing::internal::GetCapturedStderr();
  EXPECT_EQ(SYS_EXIT_TIME_LIMIT, code);
  EXPECT_NE(std::string::npos, message.find("time limit of 5 s")) << message;
}

TEST_F(SysTest, PauseHoldsTheGameUntilTheNextKey) {
  double held = 0;
  std::string key;
  int code = RunGame(
      [&] {
        kbd_inkey();  // the first input point: the script asks for Pause
        double start = time_monotonic();
        time_timer();  // held here
        held = time_monotonic() - start;
        key = kbd_inkey();
      },
      "{PAUSE}{WAIT 300}x");
  EXPECT_EQ(0, code);
  EXPECT_NEAR(0.3, held, 0.02);
  EXPECT_EQ("x", key);  // the key that ends the pause stays for the game
}

TEST_F(SysTest, EndDiscardsWaitingKeysAndWaitsForANewOne) {
  double waited = 0;
  int code = RunGame(
      [&] {
        kbd_push_key('x', 0);
        double start = time_monotonic();
        try {
          sys_end();
        } catch (const ProgramEnd&) {
          waited = time_monotonic() - start;
          throw;
        }
      },
      "{WAIT 1000}y");
  EXPECT_EQ(0, code);
  EXPECT_NEAR(1.0, waited, 0.11);  // checks every 100 ms
  EXPECT_EQ(0, kbd_waiting());     // the key that ended it is taken
}

TEST_F(SysTest, TitleAndFullScreenAreRecordedForTheDisplay) {
  sys_title("Quorl6");
  sys_fullscreen();
  EXPECT_EQ("Quorl6", sys_window_title());
  EXPECT_TRUE(sys_fullscreen_wanted());
  sys_fullscreen(false);
  EXPECT_FALSE(sys_fullscreen_wanted());
}

// ---- Screens ----

TEST_F(SysTest, EndPromptsOnTheBottomRowOfTheVisiblePage) {
  int code = RunGame(
      [] {
        gfx_screen(SCREEN_MODE_VGA16);
        txt_color(14, 1);
        txt_locate(29, 1);
        txt_print("last line", false);
        gfx_set_dest(img_new(1920, 1080, 32));  // the prompt still goes to the visible page
        sys_end();
      },
      "{WAIT 200}k");
  EXPECT_EQ(0, code);
  EXPECT_EQ("last line", screen_row_text(0, 29));
  EXPECT_EQ("Press any key to continue", screen_row_text(0, 30));
  const Picture& page = *gfx_picture(0);
  EXPECT_EQ(1u, page.pixels[std::size_t(29 * 16) * page.width + 639]);  // the row in the page's background
  EXPECT_EQ(0u, page.pixels[std::size_t(28 * 16) * page.width + 639]);  // the row above is untouched
}

TEST_F(SysTest, ScriptTakesScreenshotsThatShowTheScreen) {
  RunOptions options = HeadlessOptions();
  options.shotFolder = folder + "/shots";
  std::filesystem::create_directories(options.shotFolder);
  int code = RunGame(
      [] {
        gfx_screen(SCREEN_MODE_VGA16);
        txt_print("HELLO");
        while (kbd_inkey() != "q") {}
        txt_print("AGAIN");
        while (kbd_inkey() != "q") {}
      },
      "{SHOT hello}q{IDLE}{SHOT}q", options);
  EXPECT_EQ(0, code);
  PictureHandle first = img_load("shots\\hello.png");
  PictureHandle second = img_load("shots\\shot-002.png");
  ASSERT_LT(first, -1);
  ASSERT_LT(second, -1);
  EXPECT_EQ(640, gfx_picture(first)->width);
  EXPECT_EQ("HELLO", screen_row_text(first, 1));
  EXPECT_EQ("", screen_row_text(first, 2));
  EXPECT_EQ("AGAIN", screen_row_text(second, 2));
  EXPECT_EQ(gfx_picture(first)->pixels[0], 0xFF000000u);
}

TEST_F(SysTest, RealTimeLimitsEndRunsThatTheVirtualClockCannot) {
  struct Case {
    bool virtualClock;
    std::function<void()> body;
  };
  const Case cases[] = {
      {false, [] { for (;;) kbd_inkey(); }},  // the limit on the real clock
      {true, [] { for (;;) sys_rnd(); }},     // the virtual clock stands still
  };
  for (const Case& c : cases) {
    RunOptions options = HeadlessOptions();
    options.virtualClock = c.virtualClock;
    options.timeLimit = c.virtualClock ? 3600 : 0.2;
    options.realTimeLimit = c.virtualClock ? 0.2 : 0;
    testing::internal::CaptureStderr();
    int code = RunGame(c.body, "", options);
    std::string message = testing::internal::GetCapturedStderr();
    EXPECT_EQ(SYS_EXIT_TIME_LIMIT, code) << c.virtualClock;
    EXPECT_NE(std::string::npos, message.find("time limit of 0.2 s")) << message;
  }
}

TEST_F(SysTest, AStallLimitEndsARunThatStopsMovingNotOneThatIsSlow) {
  struct Case {
    const char* name;
    std::function<void()> body;
    int code;
  };
  const Case cases[] = {
      {"no input point", [] { for (;;) sys_rnd(); }, SYS_EXIT_TIME_LIMIT},
      // Longer in all than the limit, but never that long between input points.
      {"slow",
       [] {
         for (int i = 0; i < 15; ++i) {
           kbd_inkey();
           std::this_thread::sleep_for(std::chrono::milliseconds(100));
         }
       },
       0},
  };
  for (const Case& c : cases) {
    RunOptions options = HeadlessOptions();
    options.stallLimit = 1;
    testing::internal::CaptureStderr();
    int code = RunGame(c.body, "", options);
    std::string message = testing::internal::GetCapturedStderr();
    EXPECT_EQ(c.code, code) << c.name << ": " << message;
    EXPECT_EQ(c.code != 0, message.find("no input point for 1 s") != std::string::npos) << c.name << ": " << message;
  }
}

TEST_F(SysTest, TheSameScriptPlaysTheSameGameTwice) {
  // Start, accept the first stage, fire once, and look after the computer's turn.
  const std::string script = "{IDLE}{SPACE}{IDLE}Y{IDLE}45{ENTER}60{ENTER}{SPACE}{IDLE}{SHOT turn}{CLOSE}";
  std::string shots[2];
  for (int run = 0; run < 2; run++) {
    sys_reset();
    std::string game = folder + "/run" + std::to_string(run);
    std::filesystem::copy(previous + "/game-folder", game, std::filesystem::copy_options::recursive);
    std::filesystem::current_path(game);
    RunOptions options = HeadlessOptions();
    options.shotFolder = game;
    EXPECT_EQ(0, RunGame([] { ::RunGame(); }, script, options));
    EXPECT_EQ("PLAYER 1 ENTER ANGLE:", screen_row_text(0, 1).substr(0, 21));
    shots[run] = ReadFile("run" + std::to_string(run) + "/turn.png");
  }
  EXPECT_GT(shots[0].size(), 1000u);
  EXPECT_TRUE(shots[0] == shots[1]);
  EXPECT_TRUE(err_history().empty());
}
