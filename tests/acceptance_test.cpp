// The whole game as a player meets it: the built program in a real window on
// the X display, typed at with xdotool, its screen read back from X. From a
// fresh game folder: the first run, the title menu, OPTIONS, START, the stage
// question, turns, the shop, the final screen, the next title menu, Q, the
// credits and the key that ends it. Screenshots go to acceptance-shots/.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/gfx.h"
#include "platform/picture.h"
#include "tests/support/screen_text.h"
#include "tests/support/xserver.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// ---- The X display ----

struct Screenshot {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> rgb;  // 0xRRGGBB
  uint32_t at(int x, int y) const { return rgb[static_cast<std::size_t>(y) * width + x]; }
};

Display* display = nullptr;

Window FindWindowNamed(Window parent, const std::string& title) {
  char* name = nullptr;
  if (XFetchName(display, parent, &name) && name) {
    bool match = title == name;
    XFree(name);
    if (match) return parent;
  }
  Window root, up, *children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (XQueryTree(display, parent, &root, &up, &children, &count)) {
    for (unsigned i = 0; i < count && !found; ++i) found = FindWindowNamed(children[i], title);
    if (children) XFree(children);
  }
  return found;
}

Window gameWindow = 0;

// What the game's window shows, at the window's size (full screen or not).
Screenshot Grab() {
  XWindowAttributes attributes;
  XGetWindowAttributes(display, gameWindow, &attributes);
  Screenshot shot;
  shot.width = attributes.width;
  shot.height = attributes.height;
  XImage* image = XGetImage(display, gameWindow, 0, 0, shot.width, shot.height, AllPlanes, ZPixmap);
  if (!image) {
    shot.width = shot.height = 1;
    shot.rgb.assign(1, 0);
    return shot;
  }
  shot.rgb.resize(static_cast<std::size_t>(shot.width) * shot.height);
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) shot.rgb[static_cast<std::size_t>(y) * shot.width + x] = XGetPixel(image, x, y) & 0xFFFFFF;
  }
  XDestroyImage(image);
  return shot;
}

// The game's picture of `width` x `height` as the full-screen window shows
// it: each picture pixel read at its centre from the stretched screen.
PictureHandle Unstretch(const Screenshot& shot, int width, int height) {
  PictureHandle picture = img_new(width, height, 32);
  Picture* p = gfx_picture(picture);
  for (int y = 0; y < height; ++y) {
    int sy = static_cast<int>((y + 0.5) * shot.height / height);
    for (int x = 0; x < width; ++x) {
      int sx = static_cast<int>((x + 0.5) * shot.width / width);
      p->pixels[static_cast<std::size_t>(y) * width + x] = 0xFF000000u | shot.at(sx, sy);
    }
  }
  return picture;
}

// ---- The game's process ----

pid_t gamePid = 0;
fs::path folder;
int shotNumber = 0;

void Xdotool(const std::string& arguments) {
  std::string command = "xdotool " + arguments + " >/dev/null 2>&1";
  ASSERT_EQ(0, std::system(command.c_str())) << command;
}

// Presses keys (xdotool key names) one after another.
void Keys(const std::string& names) { Xdotool("key --delay 60 " + names); }

// Types a text as a person would.
void Type(const std::string& text) { Xdotool("type --delay 60 '" + text + "'"); }

// A text that a cell row of the screen holds.
struct RowText {
  int row;
  std::string text;
};

// Waits until the screen, read as a picture of that size, is as `missing`
// wants it: given one picture of the screen, `missing` says what it lacks,
// or nothing. Saves that picture as the next screenshot and returns it; when
// it never comes in `seconds`, saves the last one read and ends the test with
// what it lacked.
PictureHandle WaitForScreen(int width, int height, const std::function<std::string(PictureHandle)>& missing,
                            const std::string& shotName, double seconds) {
  const auto until = Clock::now() + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
  for (;;) {
    PictureHandle picture = Unstretch(Grab(), width, height);
    const std::string lacking = missing(picture);
    const bool found = lacking.empty();
    if (found || Clock::now() > until) {
      char name[80];
      std::snprintf(name, sizeof name, "%02d-%s%s.png", ++shotNumber, shotName.c_str(), found ? "" : "-FAILED");
      img_save_png(picture, (fs::path(QUORL6_SHOT_FOLDER) / name).string());
      if (!found) {
        // The game is somewhere else than the script: every later step would
        // only wait out its own time, so the test ends here.
        throw std::runtime_error(lacking + " (" + name + ")");
      }
      return picture;
    }
    img_free(picture);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// What a picture of the screen lacks of a screen's rows ("" when it holds them all).
std::string MissingRows(PictureHandle picture, const std::vector<RowText>& rows) {
  for (const RowText& wanted : rows) {
    std::string seen = screen_row_text(picture, wanted.row);
    if (seen.find(wanted.text) == std::string::npos)
      return "row " + std::to_string(wanted.row) + " never read \"" + wanted.text + "\"; last read \"" + seen + "\"";
  }
  return "";
}

// Waits until the screen holds every row of one of `screens` in one frame
// (the game may still be drawing the rest of a screen when its first row
// shows); sets `which` to that screen's place in the list.
PictureHandle WaitForOneOf(int width, int height, const std::vector<std::vector<RowText>>& screens,
                           const std::string& shotName, double seconds, std::size_t& which) {
  auto missing = [&](PictureHandle picture) {
    std::string lacking;
    for (which = 0; which < screens.size(); ++which) {
      lacking = MissingRows(picture, screens[which]);
      if (lacking.empty()) break;
    }
    return lacking;
  };
  return WaitForScreen(width, height, missing, shotName, seconds);
}

PictureHandle WaitForRows(int width, int height, const std::vector<RowText>& rows, const std::string& shotName,
                          double seconds = 60) {
  std::size_t which;
  return WaitForOneOf(width, height, {rows}, shotName, seconds, which);
}

PictureHandle WaitForRow(int width, int height, int row, const std::string& text, const std::string& shotName,
                         double seconds = 60) {
  return WaitForRows(width, height, {{row, text}}, shotName, seconds);
}

// Waits until the game's window is full screen (true) or a window (false).
bool WaitForFullScreen(bool full) {
  const auto until = Clock::now() + std::chrono::seconds(30);
  for (;;) {
    XWindowAttributes attributes, root;
    XGetWindowAttributes(display, gameWindow, &attributes);
    XGetWindowAttributes(display, DefaultRootWindow(display), &root);
    bool isFull = attributes.width == root.width && attributes.height == root.height;
    if (isFull == full) return true;
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

uint32_t Pixel(PictureHandle picture, int x, int y) {
  Picture* p = gfx_picture(picture);
  return p->pixels[static_cast<std::size_t>(y) * p->width + x] & 0xFFFFFF;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

class Acceptance : public ::testing::Test {
 protected:
  XServer server;
  void SetUp() override {
#ifdef QUORL6_ACCEPTANCE_SKIP
    GTEST_SKIP() << "the window run is part of the plain build";
#endif
    if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "no xdotool";
    // A private X server: keys sent to it reach only this game, whatever
    // else runs on the machine's displays.
    if (!xserver_start(server)) GTEST_SKIP() << "Xvfb cannot be started";
    setenv("DISPLAY", server.display.c_str(), 1);
    display = XOpenDisplay(nullptr);
    if (!display) GTEST_SKIP() << "the X display does not open";
    folder = fs::temp_directory_path() / ("quorl6-acceptance-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::copy(QUORL6_GAME_FOLDER, folder, fs::copy_options::recursive);
    fs::remove(folder / "Data" / "Settings.inf");
    std::string label = ReadFile(folder / "Data" / "Engine.ini");
    label = label.substr(label.find('\n') + 1);
    std::ofstream(folder / "Data" / "Engine.ini", std::ios::binary) << "INSTALL\r\n" << label;
    fs::create_directories(QUORL6_SHOT_FOLDER);
  }
  void TearDown() override {
    if (gamePid > 0) {
      kill(gamePid, SIGKILL);
      waitpid(gamePid, nullptr, 0);
      gamePid = 0;
    }
    if (display) XCloseDisplay(display);
    display = nullptr;
    xserver_stop(server);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }

  void Start() {
    gamePid = fork();
    if (gamePid == 0) {
      if (chdir(folder.c_str()) != 0) _exit(127);
      execl("./quorl6", "quorl6", static_cast<char*>(nullptr));
      _exit(127);
    }
  }

  // The game's exit code once it has ended (-1 when it does not end in time).
  int WaitForExit(double seconds) {
    const auto until = Clock::now() + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
    while (Clock::now() < until) {
      int status = 0;
      if (waitpid(gamePid, &status, WNOHANG) == gamePid) {
        gamePid = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return -1;
  }

  Window WaitForWindow() {
    const auto until = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < until) {
      if (Window w = FindWindowNamed(DefaultRootWindow(display), "Quorl6")) return gameWindow = w;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return 0;
  }
};

constexpr uint32_t RED = 0xAA0000;   // the title band
constexpr uint32_t BLUE = 0x0000AA;

// The battlefield once the shell has fallen: the blast recomposes the
// screen, which takes the weapon line away (a round that ends at once may
// already show the next screen).
void SaveBlastFrame() {
  auto missing = [](PictureHandle picture) -> std::string {
    const std::string seen = screen_row_text(picture, 1);
    if (seen.find("WEAPON (1 - 9)") != std::string::npos) return "the shell never fell; row 1 still read \"" + seen + "\"";
    return "";
  };
  img_free(WaitForScreen(1920, 1080, missing, "blast", 60));
}

// Whether two pictures of the battlefield differ below the prompt row (a
// sample of its pixels; two stages never agree on all of them).
bool OtherStage(PictureHandle a, PictureHandle b) {
  for (int y = 20; y < 1080; y += 7) {
    for (int x = 0; x < 1920; x += 7) {
      if (Pixel(a, x, y) != Pixel(b, x, y)) return true;
    }
  }
  return false;
}

// Player 1's turns until the round ends on `end`: straight up, as slowly as
// can be, so the shell falls back on its own tank. A strong wind can carry
// the shell past it; then the computer fires and player 1 has another turn.
PictureHandle FireAtOwnTankUntil(const std::vector<RowText>& end, const std::string& shotName, double seconds) {
  for (int turn = 1;; ++turn) {
    std::size_t which;
    PictureHandle screen =
        WaitForOneOf(1920, 1080, {{{1, "PLAYER 1 ENTER ANGLE:"}}, end}, turn == 1 ? "angle" : "angle-again", 60, which);
    if (which == 1) return screen;
    img_free(screen);
    if (turn > 5) throw std::runtime_error("the round did not end in five turns of player 1");
    Type("90");
    Keys("Return");
    WaitForRow(1920, 1080, 1, "PLAYER 1 ENTER VELOCITY:", "velocity");
    Type("1");
    Keys("Return");
    WaitForRow(1920, 1080, 1, "WEAPON (1 - 9): NORMAL SHELL - UL", "weapon");
    Keys("space");
    SaveBlastFrame();
    // The round's end takes a while to come (the tank falls, the shop or the
    // final screen is drawn); the next turn's prompt shows sooner.
    PictureHandle after = WaitForOneOf(1920, 1080, {{{1, "PLAYER 1 ENTER ANGLE:"}}, end}, shotName, seconds, which);
    if (which == 1) return after;
    img_free(after);
  }
}

}  // namespace

TEST_F(Acceptance, AWholeGameFromTheFirstRunToTheCredits) {
  Start();
  Window window = WaitForWindow();
  ASSERT_NE(0u, window) << "no window titled Quorl6";

  // The first run measures the loop speed, then the title menu comes up.
  EXPECT_TRUE(WaitForFullScreen(true)) << "full screen";
  PictureHandle title =
      WaitForRows(640, 480, {{1, "QUORL 6"}, {5, "START"}, {6, "OPTIONS"}, {28, "SPACEBAR - SELECT"}}, "title", 90);
  EXPECT_EQ(std::string(39, ' ') + "QUORL 6", screen_row_text(title, 1));
  EXPECT_EQ("OPTIONS", screen_row_text(title, 6));
  EXPECT_EQ("SPACEBAR - SELECT", screen_row_text(title, 28));
  EXPECT_EQ(RED, Pixel(title, 0, 0));
  EXPECT_EQ(RED, Pixel(title, 639, 15));
  Xdotool("windowfocus --sync " + std::to_string(window));

  // OPTIONS: 2 rounds, player 1 named, player 2 the computer.
  Keys("Down space");
  WaitForRow(640, 480, 5, "ROUNDS ( 15 )", "options");
  Keys("space");
  WaitForRow(640, 480, 13, "ENTER ROUNDS TO PLAY", "rounds-prompt");
  Type("2");
  Keys("Return");
  WaitForRow(640, 480, 5, "ROUNDS ( 2 )", "rounds");
  Keys("Down space");
  WaitForRow(640, 480, 13, "PLAYER 1 ENTER YOUR NAME", "name-prompt");
  Type("TESTER");
  Keys("Return");
  Keys("Down Down space");
  WaitForRow(640, 480, 13, "PLAYER 2 ENTER YOUR NAME", "name2-prompt");
  Type("COMPUTER");
  Keys("Return");
  PictureHandle options =
      WaitForRows(640, 480, {{6, "PLAYER1 NAME (TESTER    )"}, {7, "PLAYER2 NAME (COMPUTER  )"}}, "names");
  EXPECT_EQ("PLAYER2 NAME (COMPUTER  )", screen_row_text(options, 7));
  Keys("q");
  WaitForRow(640, 480, 6, "OPTIONS", "title-again");
  Keys("space");  // START

  // Round 1: one stage refused, the next taken.
  PictureHandle stage = WaitForRow(1920, 1080, 1, "USE THIS STAGE (Y/N)?", "stage");
  bool sky = false, ground = false;
  for (int y = 20; y < 1080; y += 7) {
    for (int x = 0; x < 1920; x += 7) {
      uint32_t c = Pixel(stage, x, y);
      sky = sky || ((c & 0xFF) > 0x80 && (c >> 16) < 0x80);
      ground = ground || c == 0x005000;
    }
  }
  EXPECT_TRUE(sky) << "a blue sky";
  EXPECT_TRUE(ground) << "the topsoil band";
  Keys("n");
  // The next stage under the same question.
  PictureHandle stage2 = WaitForScreen(
      1920, 1080,
      [&](PictureHandle picture) {
        std::string lacking = MissingRows(picture, {{1, "USE THIS STAGE (Y/N)?"}});
        if (lacking.empty() && !OtherStage(picture, stage)) lacking = "the refused stage is still shown";
        return lacking;
      },
      "stage2", 60);
  img_free(stage2);
  Keys("y");

  // Player 1's tank falls: the shop between the rounds.
  PictureHandle shop = FireAtOwnTankUntil({{1, "X - END GAME"}, {3, "0 - DONE"}}, "shop", 120);
  EXPECT_EQ("0 - DONE", screen_row_text(shop, 3));
  Keys("0");

  // Round 2, the last: no shop after it, the final screen.
  WaitForRow(1920, 1080, 1, "USE THIS STAGE (Y/N)?", "stage3");
  Keys("y");
  PictureHandle final = FireAtOwnTankUntil({{1, "TESTER"}, {4, "COMPUTER   WINS!!!"}}, "final", 120);
  EXPECT_NE(std::string::npos, screen_row_text(final, 1).find("TESTER"));
  // The key that ends the wait stays in the ring for the title menu, which
  // ignores this one.
  Keys("x");

  // The next game's start-up and title menu; Q leads to the credits.
  WaitForRow(640, 480, 5, "START", "next-title", 60);
  Keys("q");
  PictureHandle credits = WaitForRows(
      640, 480, {{3, "THIS IS A REMAKE OF A GAME I MADE BACK IN 1997."}, {30, "Press any key to continue"}}, "credits", 30);
  EXPECT_EQ("THIS IS A REMAKE OF A GAME I MADE BACK IN 1997.", screen_row_text(credits, 3));
  EXPECT_EQ(RED, Pixel(credits, 0, 0));
  EXPECT_EQ(BLUE, Pixel(credits, 33 * 8 + 1, 1));  // the blank before the name
  EXPECT_TRUE(WaitForFullScreen(false)) << "the credits are shown in a window";
  Keys("space");
  EXPECT_EQ(0, WaitForExit(20));

  // START wrote the settings; the first run set the engine mode.
  std::string settings = ReadFile(folder / "Data" / "Settings.inf");
  EXPECT_EQ(0u, settings.rfind(" 2 \r\n ", 0)) << settings;
  EXPECT_NE(std::string::npos, settings.find("\r\nTESTER    \r\nCOMPUTER  \r\n 2000 \r\n 2000 \r\n")) << settings;
  EXPECT_EQ(0u, ReadFile(folder / "Data" / "Engine.ini").rfind("NORMAL\r\n", 0));
}

TEST_F(Acceptance, ClosingTheWindowEndsTheGameWithCodeZero) {
  Start();
  Window window = WaitForWindow();
  ASSERT_NE(0u, window);
  WaitForRow(640, 480, 5, "START", "close-title", 90);
  xserver_close_window(server, window);
  EXPECT_EQ(0, WaitForExit(20));
}
