// RunShop: the screen read back row by row, purchases at and one below a
// price, packs, "0", "X" and "x", keys typed ahead and left over, keys that
// only redraw, and the stock limit.
#include "game/shop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "game/state.h"
#include "platform/kbd.h"
#include "tests/support/battlefield.h"
#include "tests/support/screen_text.h"

namespace {

constexpr int32_t NO_SOUND_YET = -7;  // effectHandle before a visit; PlaySound overwrites it

void Type(const std::string& keys) {
  for (char k : keys) kbd_push_key(static_cast<uint8_t>(k), 0);
}

// Runs a visit of `who` while a helper thread watches the screen as the
// display copies it: once the rows of `waitFor` (row number, text) all show
// in one copy, it reads rows 1 to 18 of that copy into `rows` and types
// `then`. A screen that never shows them fails the test with what the rows
// last read, after a minute, and ends the visit with "0".
void VisitWatching(float who, const std::vector<std::pair<int, std::string>>& waitFor, const std::string& then,
                   std::vector<std::string>* rows = nullptr) {
  bool shown = false;
  std::string seen;  // the watched rows as last read
  std::thread watcher([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!shown && std::chrono::steady_clock::now() < deadline) {
      // Every row from one copy of the screen: the shop may be redrawing.
      const ScreenCapture frame = screen_capture();
      shown = true;
      seen.clear();
      for (const auto& [row, text] : waitFor) {
        const std::string read = screen_row_text(frame, row);
        shown = shown && read == text;
        seen += "row " + std::to_string(row) + " \"" + read + "\"; ";
      }
      if (shown && rows != nullptr) {
        rows->clear();
        for (int r = 1; r <= 18; ++r) rows->push_back(screen_row_text(frame, r));
      }
      if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Type(shown ? then : "0");
  });
  RunShop(who);
  watcher.join();
  EXPECT_TRUE(shown) << "the expected shop screen never showed; " << seen;
}

class Shop : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeBattlefield();
    roundCount = 15;
    roundNumber = 2;
    player1.money = 2000;
    player2.money = 5000;
  }
};

TEST_F(Shop, ScreenReadsBackRowByRow) {
  weaponStock1[3] = 12;
  weaponStock1[9] = -2;
  const std::vector<std::string> expected = {
      "X - END GAME",
      "",
      "0 - DONE",
      "",
      "MATCHES LEFT: 14",
      "",
      "1 - HEAVY SHELL       5 FOR $300,  YOU HAVE - 0",
      "2 - BUNKER BUSTER     5 FOR $600,  YOU HAVE - 0",
      "3 - CARPET BOMB       5 FOR $800,  YOU HAVE - 12",
      "4 - HEAVY CARPET BOMB 5 FOR $1000, YOU HAVE - 0",
      "5 - NUKE              5 FOR $1500, YOU HAVE - 0",
      "6 - DIRT PILE         5 FOR $800,  YOU HAVE - 0",
      "7 - MIRV              5 FOR $1500, YOU HAVE - 0",
      "8 - DIRT MELTER       5 FOR $300,  YOU HAVE - 0",
      "9 - SHIELD            1 FOR $1000, YOU HAVE --2",
      "",
      "YOU HAVE: 2000",
      "",
  };
  std::vector<std::string> rows;
  VisitWatching(1, {{17, "YOU HAVE: 2000"}}, "0", &rows);
  EXPECT_EQ(rows, expected);
  // The visit ends on a cleared screen.
  for (int r = 1; r <= 18; ++r) EXPECT_EQ(screen_row_text(screenImage, r), "") << r;
}

TEST_F(Shop, NumberTextsOfMoneyAndRoundsLeft) {
  struct Case {
    double money;
    float rounds;
    const char* moneyRow;
    const char* roundsRow;
  };
  const Case cases[] = {
      {2000.5, 15, "YOU HAVE: 2000.5", "MATCHES LEFT: 14"},
      {0, 0, "YOU HAVE: 0", "MATCHES LEFT:-1"},
      {300, 2.5f, "YOU HAVE: 300", "MATCHES LEFT: 1.5"},
  };
  for (const Case& c : cases) {
    SetUp();
    player2.money = c.money;
    roundCount = c.rounds;
    VisitWatching(2, {{5, c.roundsRow}, {17, c.moneyRow}}, "0");
  }
}

// Each case types its key and then "X", which leaves without a sound, so
// effectHandle tells whether the key played "BUY".
TEST_F(Shop, PurchasesAtAndBelowThePrice) {
  struct Case {
    const char* keys;
    double money;
    int id;               // the weapon the keys name
    double moneyAfter;
    int16_t stockAfter;
  };
  const Case cases[] = {
      {"1", 300, 1, 0, 5},          // exactly the price: bought, nothing left
      {"1", 299, 1, 299, 0},        // one dollar short: nothing happens
      {"9", 1000, 9, 0, 1},         // a SHIELD pack is one unit
      {"5", 1499, 5, 1499, 0},
      {"8", 300.5, 8, 0.5, 5},
      {"1111", 1000, 1, 100, 15},   // three packs are paid for, the fourth is not
  };
  for (const Case& c : cases) {
    SetUp();
    player1.money = c.money;
    Type(std::string(c.keys) + "X");
    effectHandle = NO_SOUND_YET;
    RunShop(1);
    EXPECT_EQ(player1.money, c.moneyAfter) << c.keys << " with " << c.money;
    EXPECT_EQ(weaponStock1[c.id], c.stockAfter) << c.keys << " with " << c.money;
    EXPECT_EQ(effectHandle != NO_SOUND_YET, c.stockAfter > 0) << c.keys << " with " << c.money;
    for (int n = 1; n < WEAPON_COUNT; ++n) {
      if (n != c.id) {
        EXPECT_EQ(weaponStock1[n], 0);
      }
    }
    EXPECT_EQ(player2.money, 5000);
  }
}

TEST_F(Shop, RedrawShowsTheNewMoneyAndStock) {
  Type("1");
  VisitWatching(1, {{7, "1 - HEAVY SHELL       5 FOR $300,  YOU HAVE - 5"}, {17, "YOU HAVE: 1700"}}, "0");
  EXPECT_EQ(matchOver, 0);
}

TEST_F(Shop, ZeroTypedAheadLeavesAtOnceWithTheExitSound) {
  Type("0");
  effectHandle = NO_SOUND_YET;
  RunShop(1);
  EXPECT_NE(effectHandle, NO_SOUND_YET);  // "EXITBUY" was asked for
  EXPECT_EQ(player1.money, 2000);
  EXPECT_EQ(matchOver, 0);
  EXPECT_EQ(kbd_waiting(), 0);
}

TEST_F(Shop, XEndsTheMatchWithoutASound) {
  for (const char* key : {"X", "x"}) {
    SetUp();
    Type(key);
    effectHandle = NO_SOUND_YET;
    RunShop(1);
    EXPECT_EQ(matchOver, 1) << key;
    EXPECT_EQ(effectHandle, NO_SOUND_YET) << key;
    EXPECT_EQ(screen_row_text(screenImage, 1), "");
  }
}

TEST_F(Shop, OtherKeysOnlyRedraw) {
  // Letters, Enter, Escape and an extended key (zero byte and scan code).
  Type("a\r\x1b");
  kbd_push_key(0, 0x48);
  effectHandle = NO_SOUND_YET;
  VisitWatching(1, {{17, "YOU HAVE: 2000"}}, "0");
  EXPECT_EQ(kbd_waiting(), 0);
  EXPECT_EQ(player1.money, 2000);
  for (int n = 1; n < WEAPON_COUNT; ++n) EXPECT_EQ(weaponStock1[n], 0);
  EXPECT_EQ(matchOver, 0);
}

TEST_F(Shop, KeysLeftOverReachTheNextVisit) {
  Type("0");
  Type("2");
  RunShop(1);  // leaves on "0"; the "2" waits
  EXPECT_EQ(player1.money, 2000);
  VisitWatching(2, {{17, "YOU HAVE: 4400"}}, "0");
  EXPECT_EQ(weaponStock2[2], 5);
  EXPECT_EQ(weaponStock1[2], 0);
}

// A pack that would take a stock past 32767 is refused: no money, no sound.
TEST_F(Shop, PackPastTheStockLimitIsRefused) {
  player1.money = 100000;
  weaponStock1[1] = 32762;  // one more pack fits exactly
  Type("1");
  VisitWatching(1, {{7, "1 - HEAVY SHELL       5 FOR $300,  YOU HAVE - 32767"}}, "0");
  EXPECT_EQ(player1.money, 99700);

  weaponStock1[9] = 32767;
  Type("19X");
  effectHandle = NO_SOUND_YET;
  RunShop(1);
  EXPECT_EQ(weaponStock1[1], 32767);
  EXPECT_EQ(weaponStock1[9], 32767);
  EXPECT_EQ(player1.money, 99700);
  EXPECT_EQ(effectHandle, NO_SOUND_YET);
}

}  // namespace
