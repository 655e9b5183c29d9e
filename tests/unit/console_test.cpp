// The console grid: cursor movement, writing, wrapping, scrolling and the scripted keyboard.

#include "velloran/console.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace {

// The text expected from column first of a row; '?' stands for a cell never written.
struct TextAt {
  int column;
  int row;
  std::string text;
};

// One row of the table: act runs on a freshly started console, then the cursor and just the listed
// cells are compared.
struct ConsoleCase {
  const char* name;
  std::function<void()> act;
  int column;  // cursor afterwards
  int row;
  std::vector<TextAt> cells;
};

// Spaces stand for cells that scrolling or erasing has filled, which the tests keep apart from the
// '?' of untouched cells.
std::string Blanks(int n) {
  return std::string(static_cast<size_t>(n), ' ');
}

const ConsoleCase ConsoleCases[] = {
    {"text advances one column per character",
     [] {
       PutCursor(5, 3);
       PutText("ab");
     },
     7,
     3,
     {{4, 3, "?ab?"}}},
    {"bytes above 127 are stored unchanged",
     [] {
       PutCursor(1, 1);
       PutText("\xCD\xBA\xFF");
     },
     4,
     1,
     {{1, 1, "\xCD\xBA\xFF?"}}},
    {"writing wraps after column 80 to the next row",
     [] {
       // The x lands in column 79 and the y in column 80, which moves the cursor to row 5 at once,
       // so the z goes into column 1 and leaves the cursor in column 2.
       PutCursor(79, 4);
       PutText("xyz");
     },
     2,
     5,
     {{78, 4, "?xy"}, {1, 5, "z?"}}},
    {"writing column 80 puts the cursor on the next row at once",
     [] {
       PutCursor(80, 4);
       PutChar('q');
     },
     1,
     5,
     {{80, 4, "q"}, {1, 5, "?"}}},
    {"writing column 80 of row 25 scrolls at once",
     [] {
       PutCursor(1, 2);
       PutChar('T');
       PutCursor(80, 25);
       PutChar('z');
     },
     1,
     25,
     {{1, 1, "T?"}, {79, 24, "?z"}, {1, 25, Blanks(80)}}},
    {"wrapping below row 25 scrolls and goes on on the new bottom row",
     [] {
       // The T is a marker: the scroll caused by the b in column 80 lifts it from row 2 to row 1
       // and takes "ab" to row 24. The c then starts the blank bottom row.
       PutCursor(1, 2);
       PutChar('T');
       PutCursor(79, 25);
       PutText("abc");
     },
     2,
     25,
     {{1, 1, "T?"}, {78, 24, "?ab"}, {1, 25, "c" + Blanks(79)}}},
    {"character 8 moves one column left and writes nothing",
     [] {
       PutCursor(10, 6);
       PutChar(8);
     },
     9,
     6,
     {{8, 6, "???"}}},
    {"character 8 stops at column 1",
     [] {
       // The second 8 checks that the cursor does not step back to the end of row 5.
       PutCursor(1, 6);
       PutChar(8);
       PutChar(8);
     },
     1,
     6,
     {{80, 5, "?"}, {1, 6, "?"}}},
    {"character 13 goes to column 1 of the same row",
     [] {
       PutCursor(30, 7);
       PutChar('a');
       PutChar(13);
     },
     1,
     7,
     {{1, 7, "?"}, {30, 7, "a?"}}},
    {"character 10 goes one row down in the same column",
     [] {
       PutCursor(30, 7);
       PutChar(10);
     },
     30,
     8,
     {{30, 7, "?"}, {30, 8, "?"}}},
    {"character 10 on row 25 scrolls and keeps the column",
     [] {
       // Writing the a moves the cursor to column 31, and that column is kept through the scroll,
       // while the a itself ends up on row 24.
       PutCursor(1, 2);
       PutChar('T');
       PutCursor(30, 25);
       PutChar('a');
       PutChar(10);
     },
     31,
     25,
     {{1, 1, "T?"}, {29, 24, "?a?"}, {1, 25, Blanks(80)}}},
    {"character 7 does nothing",
     [] {
       PutCursor(30, 7);
       PutChar(7);
     },
     30,
     7,
     {{29, 7, "???"}}},
    {"PutCursor reaches the corners",
     [] {
       PutCursor(80, 25);
       PutChar(7);
       PutCursor(1, 1);
     },
     1,
     1,
     {}},
    {"PutCursor ignores column 0",
     [] {
       // The whole call is dropped when one coordinate is out of range: the valid row 5 is not
       // taken over either, and the cursor stays at (12, 13).
       PutCursor(12, 13);
       PutCursor(0, 5);
     },
     12,
     13,
     {}},
    {"PutCursor ignores column 81",
     [] {
       PutCursor(12, 13);
       PutCursor(81, 5);
     },
     12,
     13,
     {}},
    {"PutCursor ignores row 0",
     [] {
       PutCursor(12, 13);
       PutCursor(5, 0);
     },
     12,
     13,
     {}},
    {"PutCursor ignores row 26",
     [] {
       PutCursor(12, 13);
       PutCursor(5, 26);
     },
     12,
     13,
     {}},
    {"PutCursor ignores negative values",
     [] {
       PutCursor(12, 13);
       PutCursor(-1, -1);
     },
     12,
     13,
     {}},
    {"EraseToLineEnd blanks to column 80 and leaves the cursor",
     [] {
       PutCursor(1, 9);
       PutText("abcdef");
       PutCursor(3, 9);
       EraseToLineEnd();
     },
     3,
     9,
     {{1, 9, "ab" + Blanks(78)}, {1, 10, "?"}, {80, 8, "?"}}},
    {"EraseToLineEnd at column 80 blanks one cell",
     [] {
       // Blanking the last cell of the screen must not act like writing a character there, which
       // would scroll and move the cursor to column 1.
       PutCursor(80, 25);
       EraseToLineEnd();
     },
     80,
     25,
     {{79, 25, "? "}, {1, 1, "?"}}},
    {"PutNumber of 0",
     [] {
       PutCursor(2, 11);
       PutNumber(0);
     },
     3,
     11,
     {{1, 11, "?0?"}}},
    {"PutNumber of a positive number",
     [] {
       PutCursor(2, 11);
       PutNumber(12345);
     },
     7,
     11,
     {{1, 11, "?12345?"}}},
    {"PutNumber of a negative number",
     [] {
       PutCursor(2, 11);
       PutNumber(-7);
     },
     4,
     11,
     {{1, 11, "?-7?"}}},
    {"PutNumber of the largest value",
     [] {
       PutCursor(2, 11);
       PutNumber(INT32_MAX);
     },
     12,
     11,
     {{1, 11, "?2147483647?"}}},
    {"PutNumber of the smallest value",
     [] {
       // The smallest value has no positive counterpart in 32 bits, so a plain negation before
       // taking the digits would overflow. Its 11 characters fill columns 2 to 12.
       PutCursor(2, 11);
       PutNumber(INT32_MIN);
     },
     13,
     11,
     {{1, 11, "?-2147483648?"}}},
    {"PutNumber wraps like text",
     [] {
       // The minus and the 3 fill columns 79 and 80, and "05" continues on row 12, so a number may
       // be split between rows.
       PutCursor(79, 11);
       PutNumber(-305);
     },
     3,
     12,
     {{79, 11, "-3"}, {1, 12, "05?"}}},
};

TEST(ConsoleTest, Operations) {
  for (const ConsoleCase& c : ConsoleCases) {
    SCOPED_TRACE(c.name);
    // Restarting for each case clears the grid and homes the cursor, so no case depends on what an
    // earlier one wrote.
    ConsoleStartScripted(nullptr, 0);
    c.act();
    EXPECT_EQ(ConsoleCursorColumn(), c.column);
    EXPECT_EQ(ConsoleCursorRow(), c.row);
    for (const TextAt& t : c.cells) {
      // The last column is inclusive: a text of 4 from column 4 ends at 7.
      int last = t.column + static_cast<int>(t.text.size()) - 1;
      EXPECT_EQ(ScreenText(t.row, t.column, last), t.text) << "row " << t.row;
    }
  }
}

TEST(ConsoleTest, StartingScriptedResetsGridAndCursor) {
  ConsoleStartScripted(nullptr, 0);
  PutCursor(40, 20);
  PutText("abc");
  ConsoleStartScripted(nullptr, 0);
  EXPECT_EQ(ConsoleCursorColumn(), 1);
  EXPECT_EQ(ConsoleCursorRow(), 1);
  for (int row = 1; row <= ScreenRows; ++row)
    EXPECT_EQ(ScreenText(row), std::string(80, '?')) << "row " << row;
}

TEST(ConsoleTest, ScriptedKeysComeInOrderThenEsc) {
  // The script includes 0 and 255 as ordinary keys; its length is passed separately, so the 0 does
  // not end it.
  const std::vector<unsigned char> script = {'a', 0, 'P', 255, 13};
  ConsoleStartScripted(script.data(), static_cast<int>(script.size()));
  std::vector<unsigned char> got;
  // Eight reads against five scripted keys: the last three give Esc (27), and KeyReady stays true
  // after the script has run out, so code that waits for a key does not hang.
  for (int i = 0; i < 8; ++i) {
    EXPECT_TRUE(KeyReady());
    got.push_back(NextKey());
  }
  EXPECT_EQ(got, (std::vector<unsigned char>{'a', 0, 'P', 255, 13, 27, 27, 27}));

  ConsoleStartScripted(nullptr, 0);
  EXPECT_TRUE(KeyReady());
  EXPECT_EQ(NextKey(), 27);
}

}  // namespace
