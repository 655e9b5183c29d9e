// The bounded decimal entry, driven directly on the scripted console: what it echoes, where it
// leaves the cursor, and what it reports.

#include <cstdint>
#include <string>
#include <vector>

#include "test_support.hpp"
#include "velloran/console.hpp"
#include "velloran/edit.hpp"
#include "velloran/state.hpp"
#include "velloran/text.hpp"

namespace {

using Keys = std::vector<unsigned char>;

// Feeds scripted keys to ReadNumber under several ranges and checks the echo, the cursor, the
// return value, EditValue and StatusText. The table test goes through the one-byte and two-byte
// ranges and a 32-bit one, covering both bounds, the digit limit, the minus sign, Backspace and
// Esc. EditValue, StatusText and the console outlive a call, so each case first gives them known
// contents that it does not expect back. A second test checks that neither Enter nor Esc lets the
// entry swallow the keys behind it.
constexpr int FieldRow = 12;
constexpr int FieldColumn = 19;

struct NumberCase {
  const char* name;
  // The bounds also decide what can be typed. A minus is taken only if min is negative, and digits
  // past the length of the bounds are dropped, so 1234 in 0 to 255 stops at 123 and -1000 in -128
  // to 127 stops at -100.
  int32_t min;
  int32_t max;
  Keys keys;
  // Cells of the field row from the column before the field; '?' is a cell never written.
  std::string echo;
  // Column 19 plus the characters still in the entry. After 12 and a Backspace it is 20, on the
  // underscore that replaced the 2.
  int cursorColumn;
  // False both for a value out of range and for Esc; the status tells the two apart.
  bool result;
  // The typed number is stored even when it is refused or canceled: 256 in 0 to 255 leaves 256 in
  // EditValue along with a false result. An empty entry or a lone minus stores 0.
  int32_t value;
  std::string status;
};

// A C string ends at its first character 0, so cursor keys, which begin with one, cannot be
// written in the text and are joined on from the keys helpers.
Keys Typed(const char* text) {
  return keys::Text(text);
}

const char* const TooLarge = "Value too large!";
const char* const TooSmall = "Value too small!";
// Esc gives this status even if the text is in range, as 12 then Esc does in 0 to 255.
const char* const Canceled = "Canceled";

TEST(ReadNumberTest, KeysGiveEchoCursorAndOutcome) {
  const NumberCase cases[] = {
      // 0 to 255: no minus sign, at most three digits.
      {"255 fits", 0, 255, Typed("255\r"), "?255?", 22, true, 255, ""},
      {"256 too large", 0, 255, Typed("256\r"), "?256?", 22, false, 256, TooLarge},
      {"999 too large", 0, 255, Typed("999\r"), "?999?", 22, false, 999, TooLarge},
      {"leading zeros", 0, 255, Typed("007\r"), "?007?", 22, true, 7, ""},
      {"fourth digit ignored", 0, 255, Typed("1234\r"), "?123?", 22, true, 123, ""},
      {"minus ignored when min is 0", 0, 255, Typed("-5\r"), "?5?", 20, true, 5, ""},
      {"enter on nothing", 0, 255, Typed("\r"), "??", 19, true, 0, ""},
      {"esc on nothing", 0, 255, Typed("\x1b"), "??", 19, false, 0, Canceled},
      {"esc with an in-range text", 0, 255, Typed("12\x1b"), "?12?", 21, false, 12, Canceled},
      {"backspace on empty writes nothing", 0, 255, Typed("\b\r"), "??", 19, true, 0, ""},
      {"backspace leaves an underscore", 0, 255, Typed("12\b\r"), "?1_?", 20, true, 1, ""},
      {"backspace then retype", 0, 255, Typed("12\b3\r"), "?13?", 21, true, 13, ""},
      {"backspaces past empty", 0, 255, Typed("5\b\b\b7\r"), "?7?", 20, true, 7, ""},
      {"letters blanks and cursor keys ignored", 0, 255,
       Typed("a Z") + keys::Down() + Typed("1") + keys::Left() + keys::Home() + Typed("x2") +
           keys::Up() + keys::PgDn() + Typed("\r"),
       "?12?", 21, true, 12, ""},
      // -128 to 127: a leading minus and up to three digits, or up to three digits.
      {"-128 fits", -128, 127, Typed("-128\r"), "?-128?", 23, true, -128, ""},
      {"127 fits", -128, 127, Typed("127\r"), "?127?", 22, true, 127, ""},
      {"-129 too small", -128, 127, Typed("-129\r"), "?-129?", 23, false, -129, TooSmall},
      {"128 too large", -128, 127, Typed("128\r"), "?128?", 22, false, 128, TooLarge},
      {"-999 too small", -128, 127, Typed("-999\r"), "?-999?", 23, false, -999, TooSmall},
      {"fourth digit without minus ignored", -128, 127, Typed("9999\r"), "?999?", 22, false, 999,
       TooLarge},
      {"-0 is zero", -128, 127, Typed("-0\r"), "?-0?", 21, true, 0, ""},
      {"three digits after minus", -128, 127, Typed("-1000\r"), "?-100?", 23, true, -100, ""},
      {"minus only first", -128, 127, Typed("1-2\r"), "?12?", 21, true, 12, ""},
      {"second minus ignored", -128, 127, Typed("--5\r"), "?-5?", 21, true, -5, ""},
      {"lone minus is zero", -128, 127, Typed("-\r"), "?-?", 20, true, 0, ""},
      {"minus again after backspace", -128, 127, Typed("-\b-7\r"), "?-7?", 21, true, -7, ""},
      {"minus after backspacing a digit", -128, 127, Typed("1\b-5\r"), "?-5?", 21, true, -5, ""},
      {"enter on nothing signed", -128, 127, Typed("\r"), "??", 19, true, 0, ""},
      {"esc after minus", -128, 127, Typed("-\x1b"), "?-?", 20, false, 0, Canceled},
      // -32768 to 32767: a leading minus and up to five digits, or up to five digits.
      {"-32768 fits", -32768, 32767, Typed("-32768\r"), "?-32768?", 25, true, -32768, ""},
      {"32767 fits", -32768, 32767, Typed("32767\r"), "?32767?", 24, true, 32767, ""},
      {"-32769 too small", -32768, 32767, Typed("-32769\r"), "?-32769?", 25, false, -32769,
       TooSmall},
      {"32768 too large", -32768, 32767, Typed("32768\r"), "?32768?", 24, false, 32768, TooLarge},
      {"sixth digit ignored", -32768, 32767, Typed("456789\r"), "?45678?", 24, false, 45678,
       TooLarge},
      {"sixth digit after minus ignored", -32768, 32767, Typed("-456789\r"), "?-45678?", 25, false,
       -45678, TooSmall},
      {"enter on nothing 2-byte", -32768, 32767, Typed("\r"), "??", 19, true, 0, ""},
      {"esc on a negative text", -32768, 32767, Typed("-5\x1b"), "?-5?", 21, false, -5, Canceled},
      // A range whose bounds have ten characters lets more than 32 bits be typed.
      {"largest 32-bit value", 0, INT32_MAX, Typed("2147483647\r"), "?2147483647?", 29, true,
       INT32_MAX, ""},
      {"beyond 32 bits reads as 0", 0, INT32_MAX, Typed("9999999999\r"), "?9999999999?", 29, true,
       0, ""},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.name);
    ConsoleStartScripted(c.keys.data(), static_cast<int>(c.keys.size()));
    // Without this, an accepted number that failed to clear the status could pass on the empty
    // text of an earlier case.
    CopyText(StatusText, LongTextMax, "stale");
    // No case expects 4242, so a call that did not store its number would fail, also where nothing
    // is typed and 0 is due.
    EditValue = 4242;
    // The echo starts wherever the cursor stands, so the columns expected in the table hold only
    // from this position.
    PutCursor(FieldColumn, FieldRow);
    bool result = ReadNumber(c.min, c.max);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(EditValue, c.value);
    EXPECT_EQ(std::string(StatusText), c.status);
    // The echo string begins one column before the field: "?255?" has 5 characters and ends at 19
    // - 2 + 5 = 22. Its outer '?' cells show that nothing is drawn before the number or after it.
    int last = FieldColumn - 2 + static_cast<int>(c.echo.size());
    EXPECT_EQ(ScreenText(FieldRow, FieldColumn - 1, last), c.echo);
    EXPECT_EQ(ConsoleCursorColumn(), c.cursorColumn);
    // An entry that moved to the next line on Enter would fail here, even with the right column.
    EXPECT_EQ(ConsoleCursorRow(), FieldRow);
  }
}

TEST(ReadNumberTest, StopsAtEnterOrEscAndLeavesLaterKeys) {
  const Keys script = Typed("42\rZ");
  ConsoleStartScripted(script.data(), static_cast<int>(script.size()));
  PutCursor(FieldColumn, FieldRow);
  EXPECT_TRUE(ReadNumber(0, 255));
  // The next key must be the one right behind Enter; an exhausted script would give 27 instead.
  EXPECT_EQ(NextKey(), 'Z');

  const Keys cancel = Typed("4\x1bY");
  // A fresh script and cursor position keep the Esc half independent of what the Enter half has
  // read and drawn.
  ConsoleStartScripted(cancel.data(), static_cast<int>(cancel.size()));
  PutCursor(FieldColumn, FieldRow);
  // The typed 4 is within the range, so the false result can come only from Esc.
  EXPECT_FALSE(ReadNumber(0, 255));
  EXPECT_EQ(NextKey(), 'Y');
}

}  // namespace
