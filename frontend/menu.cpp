// The title menu and its OPTIONS screen on the sixteen-colour page: the red
// title band, START and OPTIONS, the rounds and the two names typed in, the
// white dot that shuttles between the tanks, and START saving the settings.
// Relies on InitEngine having left the page as the destination.
#include "frontend/menu.h"

#include <cmath>
#include <string>

#include "frontend/exit_screen.h"
#include "frontend/settings.h"
#include "game/cues.h"
#include "game/loop.h"
#include "game/state.h"
#include "game/tanks.h"
#include "platform/gfx.h"
#include "platform/kbd.h"
#include "platform/numtext.h"
#include "platform/time.h"
#include "platform/txt.h"

namespace {

constexpr float MENU_SELECTED_COLOUR = 4;
constexpr float MENU_ENTRY_COLOUR = 7;
constexpr int MENU_VALUE_COLOUR = 2;
constexpr int MENU_TEXT_COLOUR = 15;
constexpr int MENU_BAND_COLOUR = 4;
constexpr int MENU_LABEL_COLOUR = 8;
constexpr int OPTIONS_HEADING_COLOUR = 5;

const std::string KEY_UP = std::string(1, '\0') + "H";
const std::string KEY_DOWN = std::string(1, '\0') + "P";

// ---- Local state of one call ----

float selection;
float entryColour[4];  // entries 1 to 3; index 0 unused
std::string menuKey;
float dotPos;
float dotDirection;
std::string lastTime;

void SetColour(float colour) { txt_color(static_cast<int64_t>(std::nearbyint(colour))); }

// The selected entry in the selected colour, every other one in the entry colour.
void ColourEntries() {
  for (int entry = 1; entry <= 3; ++entry) {
    entryColour[entry] = (entry == selection) ? MENU_SELECTED_COLOUR : MENU_ENTRY_COLOUR;
  }
}

// The arrow keys: "MENU", the selection one up or down with wrap-around
// over `entryCount` entries, colours by the selection. True when menuKey was one.
bool MoveSelection(int entryCount) {
  if (menuKey != KEY_UP && menuKey != KEY_DOWN) return false;
  PlaySound("MENU", 0);
  if (menuKey == KEY_UP) {
    selection = selection - 1;
    if (selection == 0) selection = static_cast<float>(entryCount);
  } else {
    selection = selection + 1;
    if (selection == entryCount + 1) selection = 1;
  }
  ColourEntries();
  return true;
}

// Upper-cases "a" to "z" only.
std::string UpperCase(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// A pixel is a line from a point to itself.
void SetDot(float colour) {
  gfx_line(dotPos + player1.x, player1.y, dotPos + player1.x, player1.y, static_cast<uint32_t>(colour));
}

// ---- Title menu ----

void DrawTitleScreen() {
  DrawMenuHeader();
  SetColour(entryColour[1]);
  txt_locate(5, 1);
  txt_print_item("START", true);
  SetColour(entryColour[2]);
  txt_print_item("OPTIONS", true);
  DrawTanks();
  lastTime = time_time_str();
}

// ---- OPTIONS screen ----

void DrawOptionsScreen() {
  DrawMenuHeader();
  txt_color(OPTIONS_HEADING_COLOUR);
  txt_locate(2, 1);
  txt_print_tab();
  txt_print_item("                         OPTIONS", true);

  const std::string labels[4] = {"", "ROUNDS (", "PLAYER1 NAME (", "PLAYER2 NAME ("};
  const std::string values[4] = {"", numtext_single(roundCount) + " ", player1.name.str(), player2.name.str()};
  for (int entry = 1; entry <= 3; ++entry) {
    txt_locate(4 + entry, 1);
    SetColour(entryColour[entry]);
    txt_print_item(labels[entry], false);
    txt_color(MENU_VALUE_COLOUR);
    txt_print_item(values[entry], false);
    SetColour(entryColour[entry]);
    txt_print_item(")", true);
  }

  txt_color(MENU_TEXT_COLOUR);
  txt_locate(15, 1);
  txt_print_item("NOTE: TO PLAY SINGLE PLAYER NAME PLAYER 2 COMPUTER", true);
  DrawTanks();
}

// The line input of the selected OPTIONS entry, then the line blanked.
void EditOptionsEntry() {
  txt_locate(13, 1);
  txt_color(MENU_TEXT_COLOUR);
  if (selection == 1) {
    txt_print_item("ENTER ROUNDS TO PLAY ", false);
    kbd_input(roundCount, true);
  } else if (selection == 2) {
    txt_print_item("PLAYER 1 ENTER YOUR NAME ", false);
    kbd_input(player1.name, true);
  } else {
    txt_print_item("PLAYER 2 ENTER YOUR NAME ", false);
    kbd_input(player2.name, true);
  }
  txt_locate(13, 1);
  txt_print_item(std::string(60, ' '), true);
}

// Runs the OPTIONS screen until "Q" (back to the title menu).
void RunOptionsScreen() {
  for (;;) {
    gfx_cls();
    selection = 1;
    ColourEntries();
    DrawOptionsScreen();
    for (;;) {
      menuKey = UpperCase(kbd_inkey());
      if (MoveSelection(3)) {
        DrawOptionsScreen();
        continue;
      }
      if (menuKey == "Q") return;
      if (menuKey == " ") {
        PlaySound("SELECT", 0);
        EditOptionsEntry();
        break;  // the OPTIONS screen in full again
      }
      AnimateTitleDot();
    }
  }
}

}  // namespace

// ---- Header and dot ----

void DrawMenuHeader() {
  txt_locate(1, 1);
  txt_color(MENU_TEXT_COLOUR, MENU_BAND_COLOUR);
  txt_print_tab();
  txt_print_item("                         QUORL 6", true);
  txt_locate(2, 67);
  txt_color(MENU_LABEL_COLOUR, 0);
  txt_print_item(engineLabel, true);
  gfx_line(0, 15, 800, 15, MENU_TEXT_COLOUR);
  gfx_paint(1, 1, MENU_BAND_COLOUR, MENU_TEXT_COLOUR);
  gfx_line(0, 15, 800, 15, MENU_BAND_COLOUR);
  txt_locate(27, 1);
  txt_color(MENU_TEXT_COLOUR);
  txt_print_item("Q - BACK", true);
  txt_print_item("SPACEBAR - SELECT", true);
}

void AnimateTitleDot() {
  // A leg runs to its end without reading keys; each waits for the clock's
  // second to move on from lastTime.
  if (dotDirection == 0 && time_time_str() != lastTime) {
    dotPos = player1.x;
    while (dotPos != player2.x - 10) {
      BusyWait(DELAY_TITLE_DOT);
      SetDot(0);
      dotPos = dotPos + 1;
      SetDot(15);
    }
    dotDirection = 1;
    lastTime = time_time_str();
  }
  if (dotDirection == 1 && time_time_str() != lastTime) {
    dotPos = player2.x;
    while (dotPos != player1.x) {
      BusyWait(DELAY_TITLE_DOT);
      SetDot(0);
      dotPos = dotPos - 1;
      SetDot(15);
    }
    lastTime = time_time_str();
    dotDirection = 0;
  }
}

void RunMainMenu() {
  selection = 0;
  for (float& colour : entryColour) colour = 0;
  menuKey.clear();
  dotPos = 0;
  lastTime.clear();

  PlayMusic("INTRO");
  dotDirection = 0;
  player1.x = 10;
  player1.y = 400;
  player2.x = 600;
  player2.y = 400;

  for (;;) {
    // The title menu in full.
    gfx_cls();
    selection = 1;
    ColourEntries();
    DrawTitleScreen();
    for (;;) {
      menuKey = UpperCase(kbd_inkey());
      if (MoveSelection(2)) {
        DrawTitleScreen();
        continue;
      }
      if (menuKey == "Q") ShowExitScreen();
      if (menuKey == " ") {
        PlaySound("SELECT", 0);
        if (selection == 1) {
          WriteSettingsFile();
          return;
        }
        RunOptionsScreen();
        break;  // "Q" on the OPTIONS screen: the title menu in full
      }
      AnimateTitleDot();
    }
  }
}
