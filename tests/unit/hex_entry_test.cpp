// The hexadecimal byte entry, driven directly on the scripted console over the field
// "__ __ __ __", and the two conversions between bytes and digit pairs.

#include <array>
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
using Bytes = std::array<unsigned char, 4>;

// Scripts the keys of an entry, lets ReadHexBytes consume them and compares everything the call
// leaves behind. For each table case the loop draws the empty field, puts the cursor on its first
// cell and makes the call, then checks the return value, RefBytes, StatusText, the screen row and
// the cursor. The console and these globals are shared, so they are set up again before each call.
// Further tests check that keys after the end of an entry stay unread, and that ByteToHex and
// HexToByte undo each other.
constexpr int FieldRow = 12;
constexpr int FieldColumn = 19;

struct HexCase {
  const char* name;
  // Number of digit pairs to read. The cursor ends three columns further on for each, at 19 + 3 *
  // 4 = 31 for four pairs and 19 + 3 * 1 = 22 for one.
  int count;
  Keys keys;
  // Cells of the field row from the column before the field; '?' is a cell never written.
  std::string field;
  int cursorColumn;
  // Four bytes are compared whatever the count is; with a count of 1 the other three must come out
  // as 0.
  Bytes bytes;
  // False after Esc, although Esc still fills the field with zeros and converts it: 7 then Esc
  // gives 70 00 00 00.
  bool result;
  std::string status;
};

Keys Typed(const char* text) {
  return keys::Text(text);
}

// Down, for one, arrives as a character 0 followed by 'P', so the entry has to ignore both codes.
Keys AllCursorKeys() {
  return keys::Up() + keys::Down() + keys::Left() + keys::Right() + keys::PgUp() + keys::PgDn() +
         keys::Home() + keys::End();
}

Bytes CurrentRefBytes() {
  return {RefBytes[0], RefBytes[1], RefBytes[2], RefBytes[3]};
}

TEST(ReadHexBytesTest, KeysGiveFieldCursorBytesAndOutcome) {
  const HexCase cases[] = {
      {"short entry completed",
       4,
       Typed("1a2\r"),
       "?1A 20 00 00 ?",
       31,
       {0x1A, 0x20, 0, 0},
       true,
       ""},
      {"esc completes too",
       4,
       Typed("7\x1b"),
       "?70 00 00 00 ?",
       31,
       {0x70, 0, 0, 0},
       false,
       "Canceled"},
      {"enter on nothing", 4, Typed("\r"), "?00 00 00 00 ?", 31, {0, 0, 0, 0}, true, ""},
      {"backspace replaces a digit",
       4,
       Typed("12\b3\r"),
       "?13 00 00 00 ?",
       31,
       {0x13, 0, 0, 0},
       true,
       ""},
      {"ninth digit ignored",
       4,
       Typed("123456789\r"),
       "?12 34 56 78 ?",
       31,
       {0x12, 0x34, 0x56, 0x78},
       true,
       ""},
      {"esc after a complete entry",
       4,
       Typed("DEADBEEF"
             "\x1b"),
       "?DE AD BE EF ?",
       31,
       {0xDE, 0xAD, 0xBE, 0xEF},
       false,
       "Canceled"},
      {"lower case shown upper",
       4,
       Typed("abcdef01\r"),
       "?AB CD EF 01 ?",
       31,
       {0xAB, 0xCD, 0xEF, 0x01},
       true,
       ""},
      {"non-digits ignored",
       4,
       Typed("gzGZ -") + AllCursorKeys() + Typed("c\r"),
       "?C0 00 00 00 ?",
       31,
       {0xC0, 0, 0, 0},
       true,
       ""},
      {"backspace on empty writes nothing",
       4,
       Typed("\b\b\r"),
       "?00 00 00 00 ?",
       31,
       {0, 0, 0, 0},
       true,
       ""},
      // After a complete pair Backspace goes back over the blank onto the digit; after an
      // unfinished pair onto the digit itself. The next digit shows where the cursor stood.
      {"backspace after a complete pair",
       4,
       Typed("12\b\b\b3\r"),
       "?30 00 00 00 ?",
       31,
       {0x30, 0, 0, 0},
       true,
       ""},
      {"backspace after an unfinished pair",
       4,
       Typed("123\b4\r"),
       "?12 40 00 00 ?",
       31,
       {0x12, 0x40, 0, 0},
       true,
       ""},
      {"backspace across a pair",
       4,
       Typed("1234\b\b56\r"),
       "?12 56 00 00 ?",
       31,
       {0x12, 0x56, 0, 0},
       true,
       ""},
      // Other counts: the pairs past the entry give 0, pairs past the fourth are not converted.
      {"one byte", 1, Typed("7\r"), "?70 __ __ __?", 22, {0x70, 0, 0, 0}, true, ""},
      {"two bytes", 2, Typed("ABCDEF\r"), "?AB CD __ __?", 25, {0xAB, 0xCD, 0, 0}, true, ""},
      {"five bytes", 5, Typed("0102030405\r"), "?01 02 03 04 05 ?", 34, {1, 2, 3, 4}, true, ""},
  };
  for (const HexCase& c : cases) {
    SCOPED_TRACE(c.name);
    ConsoleStartScripted(c.keys.data(), static_cast<int>(c.keys.size()));
    PutCursor(FieldColumn, FieldRow);
    PutText("__ __ __ __");
    // ReadHexBytes is given no position and starts at the cursor, so the cursor must return to the
    // first cell after the underscores are drawn.
    PutCursor(FieldColumn, FieldRow);
    // No case expects 0xEE, so a byte the call leaves unwritten fails the comparison, even where 0
    // is expected.
    for (unsigned char& b : RefBytes) b = 0xEE;
    // Old text in the status shows that an entry ended by Enter empties it.
    CopyText(StatusText, LongTextMax, "stale");
    bool result = ReadHexBytes(c.count);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(CurrentRefBytes(), c.bytes);
    EXPECT_EQ(std::string(StatusText), c.status);
    // The expected string begins at column 18, so 14 characters end at 19 - 2 + 14 = 31. The '?'
    // there shows that nothing is written beyond the blank after the fourth pair.
    int last = FieldColumn - 2 + static_cast<int>(c.field.size());
    EXPECT_EQ(ScreenText(FieldRow, FieldColumn - 1, last), c.field);
    EXPECT_EQ(ConsoleCursorColumn(), c.cursorColumn);
    EXPECT_EQ(ConsoleCursorRow(), FieldRow);
  }
}

TEST(ReadHexBytesTest, StopsAtEnterOrEscAndLeavesLaterKeys) {
  for (const char* text : {"12\rZ", "12\x1bZ"}) {
    SCOPED_TRACE(text);
    const Keys script = Typed(text);
    ConsoleStartScripted(script.data(), static_cast<int>(script.size()));
    PutCursor(FieldColumn, FieldRow);
    ReadHexBytes(4);
    // A script that has run out gives 27, so reading 'Z' proves that the entry stopped at its
    // ending key.
    EXPECT_EQ(NextKey(), 'Z');
  }
}

// The entry always holds whole pairs of upper-case digits (a short one is completed with "0").
TEST(HexToByteTest, FirstTwoCharactersCount) {
  const struct {
    const char* text;
    int value;
  } cases[] = {
      {"", 0},   {"7F", 127}, {"1234", 18}, {"FF", 255}, {"0A", 10},
      {"G1", 0}, {"1G", 0},   {"ab", 0},    {"A-", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(HexToByte(c.text), c.value) << '"' << c.text << '"';
}

TEST(HexToByteTest, ReadsEveryByteBackFromItsHexText) {
  for (int b = 0; b <= 255; ++b) {
    char text[3];
    auto byte = static_cast<unsigned char>(b);
    HexText(&byte, 1, '\0', text);
    EXPECT_EQ(HexToByte(text), b) << text;
  }
}

}  // namespace
