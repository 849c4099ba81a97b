// The shop between rounds. One visit shows the player's money, stock and the
// nine offers on the current destination (screenImage), then reads keys one
// per pass: a digit buys one pack when the money reaches its price, "0"
// leaves, "X" ends the match. Keys typed ahead are handled in order.
#include "game/shop.h"

#include <string>

#include "game/cues.h"
#include "game/state.h"
#include "platform/gfx.h"
#include "platform/kbd.h"
#include "platform/numtext.h"
#include "platform/txt.h"

namespace {

// ---- Offers ----

// The shop's columns of the weapon table, by weapon id (0 is not sold).
struct ShopOffer {
  int16_t pack;     // units added to the stock by one purchase
  double price;     // whole dollars
  const char* text; // the offer as shown, followed by the stock
};
constexpr ShopOffer SHOP_OFFERS[WEAPON_COUNT] = {
    {0, 0, ""},
    {5, 300, "1 - HEAVY SHELL       5 FOR $300,  YOU HAVE -"},
    {5, 600, "2 - BUNKER BUSTER     5 FOR $600,  YOU HAVE -"},
    {5, 800, "3 - CARPET BOMB       5 FOR $800,  YOU HAVE -"},
    {5, 1000, "4 - HEAVY CARPET BOMB 5 FOR $1000, YOU HAVE -"},
    {5, 1500, "5 - NUKE              5 FOR $1500, YOU HAVE -"},
    {5, 800, "6 - DIRT PILE         5 FOR $800,  YOU HAVE -"},
    {5, 1500, "7 - MIRV              5 FOR $1500, YOU HAVE -"},
    {5, 300, "8 - DIRT MELTER       5 FOR $300,  YOU HAVE -"},
    {1, 1000, "9 - SHIELD            1 FOR $1000, YOU HAVE -"},
};

// The largest count a 16-bit stock holds.
constexpr int STOCK_LIMIT = 32767;

// ---- Screen ----

// One printed item: moved to the next row first if it would not fit.
void PrintItem(const std::string& text, bool lineEnd) {
  txt_print_fit(text);
  txt_print(text, lineEnd);
}

void DrawShop(const PlayerRecord& player, const int16_t* stock) {
  gfx_cls();
  PrintItem("X - END GAME", true);
  PrintItem("", true);
  PrintItem("0 - DONE", true);
  PrintItem("", true);
  // Rounds still to play, the next one included.
  float roundsLeft = static_cast<float>(static_cast<long double>(roundCount) - roundNumber + 1);
  PrintItem("MATCHES LEFT:", false);
  PrintItem(numtext_single(roundsLeft) + " ", true);
  PrintItem("", true);
  for (int n = 1; n < WEAPON_COUNT; n = n + 1) {
    PrintItem(SHOP_OFFERS[n].text, false);
    PrintItem(numtext_int(stock[n]) + " ", true);
  }
  PrintItem("", true);
  PrintItem("YOU HAVE:", false);
  PrintItem(numtext_double(player.money) + " ", true);
}

// Polls until a key arrives; letters are upper-cased.
std::string WaitForKey() {
  std::string key;
  while (key.empty()) key = kbd_inkey();
  for (char& ch : key) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  return key;
}

}  // namespace

void RunShop(float who) {
  PlayerRecord* player = nullptr;
  int16_t* stock = nullptr;
  if (who == 1) {
    player = &player1;
    stock = weaponStock1;
  } else if (who == 2) {
    player = &player2;
    stock = weaponStock2;
  }
  if (player == nullptr) return;  // no such player: nobody to serve

  std::string key;
  while (key != "0") {
    DrawShop(*player, stock);
    key = WaitForKey();
    if (key == "0") {
      PlaySound("EXITBUY", 0);
      break;
    }
    for (int n = 1; n < WEAPON_COUNT; n = n + 1) {
      const ShopOffer& offer = SHOP_OFFERS[n];
      // A pack that would take the count past 32767 is refused: no money
      // taken, no sound. The 16-bit count would otherwise wrap to a
      // negative stock.
      bool fits = stock[n] + offer.pack <= STOCK_LIMIT;
      if (key == std::string(1, static_cast<char>('0' + n)) && player->money >= offer.price && fits) {
        player->money = player->money - offer.price;
        stock[n] = static_cast<int16_t>(stock[n] + offer.pack);
        PlaySound("BUY", 0);
      }
    }
    if (key == "X") {
      matchOver = 1;
      key = "0";
    }
  }
  gfx_cls();
}
