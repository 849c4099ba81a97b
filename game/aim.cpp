// The aiming input of a turn. A human types the angle and the velocity on
// the top line of the screen picture and picks the weapon with the digit
// keys, confirmed with space; the computer player takes its own aim. Either
// way shot 1 leaves here at the firing tank, flying.
#include "game/aim.h"

#include <cmath>
#include <string>

#include "game/computer.h"
#include "game/state.h"
#include "game/tanks.h"
#include "game/world.h"
#include "platform/kbd.h"
#include "platform/numtext.h"
#include "platform/txt.h"

constexpr int16_t ANGLE_LIMIT = 90;
// 43 cells: exactly the longest weapon line.
static const std::string ERASE_BAR(43, ' ');

// "PLAYER 1 <question>" at the top left corner.
static void PrintPrompt(const std::string& question) {
  txt_locate(1, 1);
  txt_print("PLAYER", false);
  txt_print(numtext_single(turnState) + " ", false);
  txt_print(question, false);
}

static void EraseTopLine() {
  txt_locate(1, 1);
  txt_print(ERASE_BAR, true);
}

// The weapon line for a chosen id, with the firing player's stock.
static void ShowWeapon(int id) {
  EraseTopLine();
  txt_locate(1, 1);
  const std::string head = std::string(" WEAPON (= / -): ") + WEAPON_TABLE[id].name;
  if (turnState == 1 && id > 0) {
    txt_print(head + " -" + numtext_int(weaponStock1[id]) + " ", true);
  } else if (turnState == 2 && id > 0) {
    txt_print(head + " -" + numtext_int(weaponStock2[id]) + " ", true);
  } else if (id == 0) {
    txt_print(head + " - UL", true);
  }
}

// Digits choose, space confirms a weapon in stock (the plain shell always).
// Keys are polled without a pause; every other key is dropped.
static void ChooseWeapon() {
  float chosen = 0;
  std::string loopFlag = "LOOP";
  while (loopFlag != "EXIT") {
    const std::string key = kbd_inkey();
    if (!(key < "0") && !(key > "9")) {
      chosen = static_cast<float>(key[0] - '0');
      ShowWeapon(static_cast<int>(std::nearbyint(chosen)));
    }
    if (key == " ") {
      const int id = static_cast<int>(std::nearbyint(chosen));
      if (turnState == 1 && weaponStock1[id] > 0) {
        weaponStock1[id] = static_cast<int16_t>(weaponStock1[id] - 1);
        loopFlag = "EXIT";
        shots[1].weapon = static_cast<int16_t>(id);
      } else if (turnState == 2 && weaponStock2[id] > 0) {
        weaponStock2[id] = static_cast<int16_t>(weaponStock2[id] - 1);
        loopFlag = "EXIT";
        shots[1].weapon = static_cast<int16_t>(id);
      } else if (id == 0) {
        shots[1].weapon = WEAPON_NORMAL_SHELL;
        loopFlag = "EXIT";
      }
    }
  }
}

void ReadAim() {
  const bool computerTurn = turnState == 2 && IsComputerPlayer();
  if (computerTurn) {
    UpdateComputerAim("FIRE");
  } else {
    PrintPrompt("ENTER ANGLE:");
    kbd_input(shots[1].angle, true);
    EraseTopLine();
    PrintPrompt("ENTER VELOCITY:");
    kbd_input(shots[1].velocity, true);
    EraseTopLine();
    txt_locate(1, 1);
    txt_print("WEAPON (1 - 9): NORMAL SHELL - UL", true);
    if (shots[1].angle > ANGLE_LIMIT) shots[1].angle = ANGLE_LIMIT;
    ChooseWeapon();
  }

  // A human's prompts and the wind text go before the shell flies; the
  // computer's turn keeps the picture as it is.
  if (!computerTurn) ComposeScreen();
  DrawTanks();

  if (turnState == 1) {
    shots[1].x = player1.x;
    shots[1].y = player1.y;
  } else if (turnState == 2) {
    shots[1].x = player2.x;
    shots[1].y = player2.y;
  }
  shots[1].active = SHOT_FLYING;
  shotCount = 1;
}
