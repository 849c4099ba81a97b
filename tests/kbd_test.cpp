// The key ring, kbd_inkey and the line editor: which lines are values, what
// each key does, and whole inputs typed through the headless key script.
#include <gtest/gtest.h>

#include "platform/fixed_text.h"
#include "platform/gfx.h"
#include "platform/kbd.h"
#include "platform/picture.h"
#include "platform/sys.h"
#include "platform/time.h"
#include "platform/txt.h"
#include "tests/support/platform_fixture.h"
#include "tests/support/screen_text.h"

using KbdTest = PlatformTest;

// ---- Ring ----

TEST_F(KbdTest, RingHoldsFifteenKeysAndLosesTheRest) {
  // The result of a push tells whether the key was stored: 'a' to 'o' fit, and 'p' to 't' find the
  // ring full and are dropped without disturbing the fifteen already waiting.
  for (int i = 0; i < 20; i++) EXPECT_EQ(i < 15, kbd_push_key(uint8_t('a' + i), 0)) << i;
  EXPECT_EQ(15, kbd_waiting());
  EXPECT_EQ(20u, check_key_presses());  // the lost ones too: they end a wait
  for (int i = 0; i < 15; i++) EXPECT_EQ(std::string(1, char('a' + i)), kbd_inkey());
  EXPECT_EQ("", kbd_inkey());
  // Room again after taking keys: the ring wraps around.
  for (int i = 0; i < 15; i++) EXPECT_TRUE(kbd_push_key('z', 0));
  EXPECT_FALSE(kbd_push_key('z', 0));
}

// An ordinary key comes back as its one character. A key with character 0 comes back as a zero
// byte followed by its scan code, so 0x48 gives "\0H". With both codes 0 a single zero byte
// remains, which still differs from the empty string that means no key is waiting.
TEST_F(KbdTest, InkeyGivesOrdinaryAndExtendedKeys) {
  kbd_push_key(' ', 0x39);
  kbd_push_key(0, 0x48);  // up arrow
  kbd_push_key(0, 0);
  EXPECT_EQ(" ", kbd_inkey());
  // The explicit length is needed: built from the bare literal, the string would end at the zero
  // byte and be empty.
  EXPECT_EQ(std::string("\0H", 2), kbd_inkey());
  EXPECT_EQ(std::string("\0", 1), kbd_inkey());
  EXPECT_EQ("", kbd_inkey());
}

// ---- Line values ----

struct ValueCase {
  InputKind kind;
  // Matters for FixedText only, as the longest value allowed; the other kinds pass 0.
  std::size_t length;
  const char* line;
  bool valid;
  // A double holds every Int16 and Single value exactly, so one field serves both kinds.
  double number;
  // nullptr skips the text comparison, as for the 255-character line. Number kinds expect "", so
  // the call has to empty the text for them too.
  const char* text;
};

// Unfinished lines such as "-", "&H" and "1E" must count as valid, because the editor judges the
// line after each key; if "-" were refused, no negative number could be typed.
TEST(KbdLineValue, EachKindAcceptsItsForms) {
  using K = InputKind;
  // The table keeps pointers into these two strings, so they have to outlive it. They sit on
  // either side of the 255-character limit for text.
  const std::string LONGEST(255, 'x'), TOO_LONG(256, 'x');
  // Hexadecimal and octal forms give a 16-bit pattern: "&hffff" is 65535, read as -1, while
  // "&H10000" needs a 17th bit and is refused. Single values are expected after rounding to single
  // precision, hence double(0.1f) and not 0.1.
  const ValueCase cases[] = {
      {K::Int16, 0, "", true, 0, ""},
      {K::Int16, 0, "-", true, 0, ""},
      {K::Int16, 0, "0", true, 0, ""},
      {K::Int16, 0, "-0", true, 0, ""},
      {K::Int16, 0, "32767", true, 32767, ""},
      {K::Int16, 0, "32768", false, 0, ""},
      {K::Int16, 0, "-32768", true, -32768, ""},
      {K::Int16, 0, "-32769", false, 0, ""},
      {K::Int16, 0, "007", false, 0, ""},
      {K::Int16, 0, "1.5", false, 0, ""},
      {K::Int16, 0, "1 ", false, 0, ""},
      {K::Int16, 0, "--1", false, 0, ""},
      {K::Int16, 0, "&", true, 0, ""},
      {K::Int16, 0, "&H", true, 0, ""},
      {K::Int16, 0, "&H7FFF", true, 32767, ""},
      {K::Int16, 0, "&hffff", true, -1, ""},
      {K::Int16, 0, "&H10000", false, 0, ""},
      {K::Int16, 0, "&O177777", true, -1, ""},
      {K::Int16, 0, "&O8", false, 0, ""},
      {K::Int16, 0, "&X1", false, 0, ""},
      {K::Single, 0, "", true, 0, ""},
      {K::Single, 0, "-", true, 0, ""},
      {K::Single, 0, ".", true, 0, ""},
      {K::Single, 0, "-.25", true, -0.25, ""},
      {K::Single, 0, "007", true, 7, ""},
      {K::Single, 0, "1E", true, 1, ""},
      {K::Single, 0, "1E-", true, 1, ""},
      {K::Single, 0, "1.5e3", true, 1500, ""},
      {K::Single, 0, "2D2", true, 200, ""},
      {K::Single, 0, "0.1", true, double(0.1f), ""},
      {K::Single, 0, "3E38", true, double(3e38f), ""},
      {K::Single, 0, "4E38", false, 0, ""},
      {K::Single, 0, "1E-60", true, 0, ""},
      {K::Single, 0, "E5", false, 0, ""},
      {K::Single, 0, "1..", false, 0, ""},
      {K::Single, 0, "1-", false, 0, ""},
      {K::Single, 0, "inf", false, 0, ""},
      {K::Text, 0, "Player 1", true, 0, "Player 1"},
      {K::Text, 0, "a,b", false, 0, ""},
      {K::Text, 0, "\"a,b", true, 0, "a,b"},
      {K::Text, 0, "\"a,b\"", true, 0, "a,b"},
      {K::Text, 0, "\"a\"b", false, 0, ""},
      {K::Text, 0, "a\"b", true, 0, "a\"b"},
      {K::Text, 0, LONGEST.c_str(), true, 0, nullptr},
      {K::Text, 0, TOO_LONG.c_str(), false, 0, ""},
      {K::FixedText, 10, "COMPUTER 2", true, 0, "COMPUTER 2"},
      {K::FixedText, 10, "COMPUTER 22", false, 0, ""},
      {K::FixedText, 10, "\"12345678\"", true, 0, "12345678"},
      {K::FixedText, 10, "\"123456789\"", false, 0, ""},
      {K::FixedText, 10, "x,", false, 0, ""},
  };
  for (const ValueCase& c : cases) {
    // Both outputs start with values no case expects, so a valid line that leaves either of them
    // unset is noticed.
    double number = -99;
    std::string text = "junk";
    bool valid = kbd_line_value(c.line, c.kind, c.length, number, text);
    EXPECT_EQ(c.valid, valid) << int(c.kind) << " [" << c.line << "]";
    // The outputs are compared only for accepted lines; the table makes no promise about them
    // after a refusal.
    if (!valid || !c.valid) continue;
    EXPECT_EQ(c.number, number) << "[" << c.line << "]";
    if (c.text) {
      EXPECT_EQ(c.text, text) << "[" << c.line << "]";
    }
  }
}

// ---- Editing ----

// Types keys ("\b" Backspace, "\t" Tab, "\x01" the up arrow) into an editor.
std::string Type(InputKind kind, std::size_t length, const std::string& keys) {
  LineEditor editor{kind, length, ""};
  std::string appended;
  for (char c : keys) {
    std::string key = c == '\x01' ? std::string("\0H", 2) : std::string(1, c);
    // Keys after Enter never reach the editor, which is why "x\ry" leaves "x".
    if (kbd_edit_key(editor, key, appended) == EditAction::Done) break;
  }
  return editor.line;
}

TEST(KbdEdit, KeysThatLeaveAnInvalidLineAreTakenBack) {
  using K = InputKind;
  struct Case {
    InputKind kind;
    std::size_t length;
    const char* keys;
    const char* line;
  };
  // A refused key leaves the line as it was and typing goes on. In "1.5E3.9" the second point is
  // refused, then the 9 would make 1.5E39 and is refused as well. A Tab is taken or refused whole:
  // after "a" it would add seven blanks, too many for a length of 3, so none is added.
  const Case cases[] = {
      {K::Int16, 0, "327680", "32760"},  // the 8 would pass 32767, the 0 fits
      {K::Int16, 0, "-327689", "-32768"},
      {K::Int16, 0, "0123", "0"},
      {K::Int16, 0, "1a2", "12"},
      {K::Int16, 0, "&HFFFF1", "&HFFFF"},
      {K::Int16, 0, "12\b\b\b5", "5"},
      {K::Int16, 0, "1\t2", "12"},             // blanks do not make a number
      {K::Single, 0, "1.5E3.9", "1.5E3"},     // 1.5E39 is beyond single precision
      {K::Text, 0, "ab\tc", "ab      c"},     // Tab to the next multiple of 8
      {K::Text, 0, "abcdefgh\t", "abcdefgh        "},
      {K::Text, 0, "a,b", "ab"},
      {K::Text, 0, "\"a,b\"c", "\"a,b\""},
      {K::Text, 0, "a\x01\n\x0b\x0c\x1c\x1d\x1e\x1f\x07z", "az"},  // ignored codes and extended keys
      {K::Text, 0, "x\ry", "x"},              // Enter ends it
      {K::FixedText, 3, "abcd", "abc"},
      {K::FixedText, 3, "a\t", "a"},          // the blanks would pass the length
  };
  for (const Case& c : cases) EXPECT_EQ(c.line, Type(c.kind, c.length, c.keys)) << c.keys;
}

// One editor goes through all the steps, so their order matters: each result depends on the line
// left by the keys before it.
TEST(KbdEdit, ActionsSayWhatToDraw) {
  LineEditor editor{InputKind::Text, 0, ""};
  std::string appended;
  EXPECT_EQ(EditAction::None, kbd_edit_key(editor, "\b", appended));  // nothing to erase
  EXPECT_EQ(EditAction::Echo, kbd_edit_key(editor, "a", appended));
  EXPECT_EQ("a", appended);
  EXPECT_EQ(EditAction::Echo, kbd_edit_key(editor, "\t", appended));
  // The line holds one character, so reaching the next multiple of 8 takes seven blanks.
  EXPECT_EQ("       ", appended);
  EXPECT_EQ(EditAction::Beep, kbd_edit_key(editor, "\a", appended));
  EXPECT_EQ(EditAction::Erase, kbd_edit_key(editor, "\b", appended));
  EXPECT_EQ(EditAction::Done, kbd_edit_key(editor, "\r", appended));
  // Backspace took one of the Tab's seven blanks, not the whole Tab, and neither the bell nor
  // Enter added anything.
  EXPECT_EQ("a      ", editor.line);
}

// ---- Whole inputs on the game thread ----

TEST_F(KbdTest, InputStoresTheTypedValueInEachKind) {
  // The targets start with values that differ from the typed ones, so an input that stores nothing
  // fails the test.
  int16_t whole = 99;
  float single = 99;
  std::string text = "old";
  FixedText<10> name;
  name.assign("old");
  int code = RunGame(
      [&] {
        // The four calls use up the script in order, each taking the keys up to its own {ENTER}.
        // The x in "12.5E2x" is refused, which leaves 12.5E2, or 1250.
        kbd_input(whole);
        kbd_input(single);
        kbd_input(text);
        kbd_input(name);
      },
      "-1234{ENTER}"
      "12.5E2x{ENTER}"
      "\"Jo, Ann\"{ENTER}"
      "Player 1{UP}{ENTER}");
  EXPECT_EQ(0, code);
  EXPECT_EQ(-1234, whole);
  EXPECT_EQ(1250.0f, single);
  EXPECT_EQ("Jo, Ann", text);
  // The eight characters are padded with blanks to the fixed length of 10.
  EXPECT_EQ("Player 1  ", name.str());
}

TEST_F(KbdTest, InputResetsTheTargetAndAnEmptyLineGivesZero) {
  int16_t whole = 5;
  float single = 5;
  FixedText<4> fixed;
  fixed.assign("abcd");
  RunGame(
      [&] {
        kbd_input(whole);
        // This input gets the lone "-", which is an accepted line worth 0; the ones before and
        // after it get an empty line.
        kbd_input(single);
        kbd_input(fixed);
      },
      "{ENTER}-{ENTER}{ENTER}");
  EXPECT_EQ(0, whole);
  EXPECT_EQ(0.0f, single);
  EXPECT_EQ("    ", fixed.str());
}

TEST_F(KbdTest, WindowCloseWhileWaitingForInputEndsTheProgram) {
  bool returned = false;
  int code = RunGame(
      [&] {
        std::string text;
        kbd_input(text);
        // Reached only if kbd_input returns; closing the window has to end the program from inside
        // the wait.
        returned = true;
      },
      "ab{WAIT 200}{CLOSE}");
  EXPECT_EQ(0, code);
  EXPECT_FALSE(returned);
}

// ---- Echo on the screen ----

TEST_F(KbdTest, EchoBackspaceAndTabOnTheScreen) {
  struct Case {
    const char* script;
    const char* row5;
  };
  // In the second case the third Backspace finds an empty line and must not eat into the prompt.
  const Case cases[] = {
      {"4x5{BKSP}{BKSP}6{ENTER}", "  ANGLE:46"},
      {"12{BKSP}{BKSP}{BKSP}7{ENTER}", "  ANGLE:7"},
      {"ab{TAB}c{ENTER}", "  ANGLE:ab      c"},  // Tab counts from the line's start
      {"{CHR 26}{LEFT}{ENTER}", "  ANGLE:\x1a"},    // 26 prints its glyph, arrows are ignored
  };
  for (const Case& c : cases) {
    sys_reset();
    std::string text;
    // Rows and columns count from 1, so a 0 left here shows that the input never finished.
    int rowAfter = 0, columnAfter = 0;
    RunGame(
        [&] {
          gfx_screen(SCREEN_MODE_VGA16);
          txt_print("row one");
          txt_locate(5, 3);
          // Without a line end the cursor stays after the colon, where the echo of the input
          // begins.
          txt_print("ANGLE:", false);
          kbd_input(text);
          rowAfter = gfx_dest_picture().text.row;
          columnAfter = gfx_dest_picture().text.column;
        },
        c.script);
    EXPECT_EQ(c.row5, screen_row_text(0, 5)) << c.script;
    EXPECT_EQ("row one", screen_row_text(0, 1)) << c.script;  // the redraw keeps the rest
    // Finishing the input moves the cursor from row 5 to the start of the next row.
    EXPECT_EQ(6, rowAfter);
    EXPECT_EQ(1, columnAfter);
  }
}

TEST_F(KbdTest, InputWithoutLineEndLeavesTheCursorAfterTheText) {
  int16_t value = 0;
  int column = 0;
  RunGame(
      [&] {
        gfx_screen(SCREEN_MODE_VGA16);
        kbd_input(value, false);
        column = gfx_dest_picture().text.column;
      },
      "123{ENTER}");
  EXPECT_EQ(123, value);
  // Three digits typed from column 1 leave the cursor in column 4.
  EXPECT_EQ(4, column);
  EXPECT_EQ("123", screen_row_text(0, 1));
}

TEST_F(KbdTest, CursorBlinksInTheDestinationsColours) {
  struct Case {
    const char* script;
    bool shown;
  };
  // The cursor is on for the first 250 ms of every 500 ms of the clock.
  const Case cases[] = {{"12{CLOSE}", true}, {"12{WAIT 300}{CLOSE}", false}, {"12{WAIT 520}{CLOSE}", true}};
  // {CLOSE} ends each run while the input still waits, so the page keeps the cursor as last drawn.
  // A wait of 300 ms falls in the dark half of the period, and 520 ms is 20 ms into the next lit
  // one.
  for (const Case& c : cases) {
    sys_reset();
    RunGame(
        [&] {
          gfx_screen(SCREEN_MODE_VGA16);
          txt_color(14, 1);
          std::string text;
          kbd_input(text);
        },
        c.script);
    const Picture& page = *gfx_picture(0);
    // The cell after "12": its bottom pixel row.
    uint32_t pixel = page.pixels[std::size_t(15) * page.width + 2 * 8 + 3];
    // The hidden cursor gives 0 and not the text background 1, because nothing has been printed in
    // that cell.
    EXPECT_EQ(c.shown ? 14u : 0u, pixel) << c.script;  // hidden: the page as it was
    // Only the typed characters are compared, since the cursor may occupy the cell after them.
    EXPECT_EQ("12", screen_row_text(0, 1).substr(0, 2));
  }
}

TEST_F(KbdTest, CharacterSevenIsEchoedAsTheBell) {
  double elapsed = 0;
  std::string text;
  RunGame(
      [&] {
        gfx_screen(SCREEN_MODE_VGA16);
        double start = time_monotonic();
        kbd_input(text);
        elapsed = time_monotonic() - start;
      },
      "a{CHR 7}b{ENTER}");
  EXPECT_EQ("ab", text);
  // The bell holds up the input for at least a quarter of a second on the program's clock, yet
  // leaves no character in the value or on the screen.
  EXPECT_GE(elapsed, 0.25);
  EXPECT_EQ("ab", screen_row_text(0, 1));
}
