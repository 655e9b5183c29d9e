// The repaint bytes against a grid, read back through a terminal emulator: known cells only,
// differences only, scrolls as scrolls, erases beyond the grid, and glyphs only.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "emulator.hpp"
#include "output_check.hpp"
#include "screen.hpp"
#include "terminal.hpp"
#include "velloran/console.hpp"
#include "velloran/cp437.hpp"
#include "vt_writer.hpp"

// The console's grid operations are the real ones; its terminal is not used here.
bool TerminalStart() {
  return false;
}
void TerminalFlush() {}
int TerminalReadKey() {
  return 27;
}
bool TerminalKeyReady() {
  return true;
}
void TerminalWaitReady() {}
void TerminalEnd() {}
void TerminalAbort() {}
int TerminalFailure() {
  return 0;
}

namespace {

constexpr const char* Begin = "\x1b[?2026h";
constexpr const char* End = "\x1b[?2026l";

// What the shell left on the terminal: a letter that depends on the cell.
char32_t ShellText(int column, int row) {
  return U'a' + static_cast<char32_t>((column + row) % 26);
}

void FillWithShellText(Emulator& term) {
  std::string bytes;
  for (int r = 1; r <= term.Rows(); ++r) {
    bytes += "\x1b[" + std::to_string(r) + "H";
    for (int c = 1; c <= term.Columns(); ++c) bytes += static_cast<char>(ShellText(c, r));
  }
  bytes += "\x1b[H";
  term.Feed(bytes);
}

class Repaint : public ::testing::Test {
 protected:
  void Open(int width, int height, int column = 0, int row = 0) {
    ConsoleStartScripted(nullptr, 0);
    term = std::make_unique<Emulator>(height, width);
    ResetView(view, width, height, column, row);
  }

  // Builds the repaint, checks its form and shows it on the emulator.
  std::string Flush() {
    std::vector<char> out(RepaintCapacity);
    int n = BuildRepaint(view, Screen, out.data());
    std::string bytes(out.data(), static_cast<size_t>(n));
    if (n > 0) {
      EXPECT_EQ(bytes.rfind(Begin, 0), 0u);
      EXPECT_EQ(bytes.substr(bytes.size() - 8), End);
      EXPECT_EQ(bytes.find(Begin, 1), std::string::npos);
      EXPECT_EQ(bytes.find(End), bytes.size() - 8);
      EXPECT_EQ(bytes.find("\x1b[6n"), std::string::npos);
      ExpectGlyphsAndMovesOnly(bytes);
    }
    term->Feed(bytes);
    return bytes;
  }

  // The repaint without the synchronized-update brackets.
  std::string FlushBody() {
    std::string bytes = Flush();
    if (bytes.empty()) return bytes;
    return bytes.substr(8, bytes.size() - 16);
  }

  // Every visible known cell shows its glyph; unknown cells show what shellAt says.
  template <typename ShellAt>
  void ExpectShowsGrid(ShellAt shellAt) {
    int columns = std::min(ScreenColumns, term->Columns());
    int rows = std::min(ScreenRows, term->Rows());
    for (int r = 1; r <= rows; ++r)
      for (int c = 1; c <= columns; ++c) {
        uint16_t cell = ConsoleCell(c, r);
        char32_t expected =
            cell == UnknownCell ? shellAt(c, r) : Cp437CodePoint(static_cast<unsigned char>(cell));
        ASSERT_EQ(term->At(c, r), expected) << "column " << c << " row " << r;
      }
    EXPECT_EQ(term->CursorColumn(), std::min(ConsoleCursorColumn(), term->Columns()));
    EXPECT_EQ(term->CursorRow(), std::min(ConsoleCursorRow(), term->Rows()));
  }
  void ExpectShowsGrid() { ExpectShowsGrid(ShellText); }

  // The program's usual first screen: every row erased, a title and some text.
  void DrawFirstScreen() {
    for (int r = 1; r <= ScreenRows; ++r) {
      PutCursor(1, r);
      EraseToLineEnd();
    }
    PutCursor(1, 1);
    for (int i = 0; i < ScreenColumns; ++i) PutChar(205);
    PutCursor(3, 1);
    PutText(" Velloran ");
    PutCursor(5, 4);
    PutText("Units");
    PutCursor(1, 25);
  }

  std::unique_ptr<Emulator> term;
  TerminalView view;
};

TEST_F(Repaint, ShowsKnownCellsAndLeavesTheShellTextElsewhere) {
  Open(80, 25, 1, 25);
  FillWithShellText(*term);
  PutCursor(10, 5);
  PutText("Hello");
  PutCursor(1, 25);
  std::string out = Flush();
  EXPECT_LT(out.size(), 40u);
  ExpectShowsGrid();
  EXPECT_TRUE(term->Shows(10, 5, "Hello"));
  EXPECT_EQ(Flush(), "") << "nothing changed, nothing to write";
}

TEST_F(Repaint, EveryByteShowsAsItsGlyph) {
  Open(80, 25);
  for (int r = 0; r < ScreenRows; ++r)
    for (int c = 0; c < ScreenColumns; ++c)
      Screen.Cells[r][c] = static_cast<uint16_t>((r * ScreenColumns + c) % 256);
  Flush();
  ExpectShowsGrid();
}

struct MoveCase {
  const char* Name;
  std::vector<std::pair<int, int>> Cells;  // cells changed to 'x', 'y', ...
  int CursorColumn;
  int CursorRow;
  std::string Body;
};

void PrintTo(const MoveCase& c, std::ostream* os) {
  *os << c.Name;
}

class RepaintMoves : public Repaint, public ::testing::WithParamInterface<MoveCase> {};

// From a terminal that shows the whole grid of '.' with the cursor at column 1 row 25.
TEST_P(RepaintMoves, ShortestMoves) {
  Open(80, 25);
  for (auto& row : Screen.Cells)
    for (auto& cell : row) cell = '.';
  PutCursor(1, 25);
  Flush();
  char next = 'x';
  for (auto [c, r] : GetParam().Cells) {
    Screen.Cells[r - 1][c - 1] = static_cast<uint16_t>(next++);
    Screen.RowChanged[r - 1] = true;  // as the console's routines mark what they write
  }
  PutCursor(GetParam().CursorColumn, GetParam().CursorRow);
  EXPECT_EQ(FlushBody(), GetParam().Body);
  ExpectShowsGrid();
}

const MoveCase MoveCases[] = {
    {"OneCell", {{5, 3}}, 1, 25, "\x1b[3;5Hx\x1b[25H"},
    {"ContiguousCellsNeedNoMove", {{5, 3}, {6, 3}, {7, 3}}, 1, 25, "\x1b[3;5Hxyz\x1b[25H"},
    {"ShortGapIsWrittenAgain", {{5, 3}, {7, 3}}, 1, 25, "\x1b[3;5Hx.y\x1b[25H"},
    {"LongGapIsSkipped", {{5, 3}, {20, 3}}, 1, 25, "\x1b[3;5Hx\x1b[14Cy\x1b[25H"},
    {"AfterTheLastColumnThePlaceIsSetAnew",
     {{80, 3}, {1, 4}},
     1,
     25,
     "\x1b[3;80Hx\x1b[4Hy\x1b[25H"},
    {"NextLineStart", {{3, 7}, {1, 8}}, 1, 25, "\x1b[7;3Hx\r\ny\x1b[25H"},
    {"CursorOnlyRightByRewriting", {}, 3, 25, ".."},
    {"CursorOnlyUp", {}, 1, 24, "\x1b[A"},
    {"CursorOnlyBack", {{10, 25}}, 9, 25, "\x1b[9Cx\b\b"},
};

INSTANTIATE_TEST_SUITE_P(Cases, RepaintMoves, ::testing::ValuesIn(MoveCases),
                         [](const auto& p) { return std::string(p.param.Name); });

TEST_F(Repaint, ErasedTailIsErasedNotWritten) {
  Open(80, 25);
  for (auto& row : Screen.Cells)
    for (auto& cell : row) cell = '.';
  PutCursor(1, 25);
  Flush();
  PutCursor(30, 10);
  EraseToLineEnd();
  PutCursor(1, 25);
  EXPECT_EQ(FlushBody(), "\x1b[10;30H\x1b[K\x1b[25H");
  ExpectShowsGrid();
}

// Many random changes between flushes, on terminals of the grid's size and larger: after
// each flush the terminal shows every known cell, and the shell's text where the grid has
// never been written (moved up by the scrolls so far).
TEST_F(Repaint, RandomChangesKeepTheTerminalInStep) {
  struct Size {
    int Width, Height;
  };
  for (Size size : {Size{80, 25}, Size{100, 30}, Size{81, 25}, Size{80, 26}}) {
    SCOPED_TRACE(std::to_string(size.Width) + "x" + std::to_string(size.Height));
    Open(size.Width, size.Height, 1, 25);
    FillWithShellText(*term);
    term->Feed("\x1b[25;1H");
    uint32_t seed = 12345;
    auto random = [&](int n) {
      seed = seed * 1103515245u + 12345u;
      return static_cast<int>((seed >> 16) % static_cast<uint32_t>(n));
    };
    int scrolled = 0;
    for (int round = 0; round < 150; ++round) {
      for (int op = random(6); op >= 0; --op) {
        PutCursor(1 + random(80), 1 + random(25));
        switch (random(5)) {
          case 0:
            EraseToLineEnd();
            break;
          case 1:
            PutCursor(1 + random(80), 25);
            PutChar(10);
            break;
          default:
            for (int n = random(30); n > 0; --n) PutChar(static_cast<unsigned char>(random(256)));
            break;
        }
      }
      PutCursor(1 + random(80), 1 + random(25));
      scrolled += Screen.Scrolls;
      Flush();
      ExpectShowsGrid([&](int c, int r) { return ShellText(c, r + scrolled); });
      if (HasFatalFailure()) return;
    }
  }
}

// The open-failure message at the bottom of a full terminal: the shell's text moves up.
TEST_F(Repaint, GridScrollsReachTheTerminalAsScrolls) {
  for (int height : {25, 30}) {
    SCOPED_TRACE(height);
    Open(80, height, 1, 25);
    FillWithShellText(*term);
    term->Feed("\x1b[25;1H");
    PutCursor(1, 25);
    PutText("\r\nError opening\r\n");
    std::string out = Flush();
    EXPECT_LT(out.size(), 80u) << "a scroll, not a repaint";
    EXPECT_NE(out.find("\n\n"), std::string::npos);
    for (int r = 1; r <= 23; ++r) EXPECT_EQ(term->At(1, r), ShellText(1, r + 2)) << r;
    EXPECT_TRUE(term->Shows(1, 24, "Error opening   "));
    EXPECT_EQ(term->Text(25, 1, 80), std::string(80, ' '));
    for (int r = 26; r <= height; ++r) EXPECT_EQ(term->At(7, r), ShellText(7, r)) << "below " << r;
    ExpectShowsGrid([](int c, int r) { return ShellText(c, r + 2); });
  }
}

TEST_F(Repaint, ErasedRowsAreErasedBeyondTheGrid) {
  Open(100, 30, 1, 25);
  FillWithShellText(*term);
  DrawFirstScreen();
  Flush();
  ExpectShowsGrid();
  for (int r = 1; r <= 30; ++r) {
    int from = r <= 25 ? 81 : 1;
    EXPECT_EQ(term->Text(r, from, 100), std::string(static_cast<size_t>(101 - from), ' ')) << r;
  }
}

TEST_F(Repaint, APartialEraseLeavesTheRestOfTheTerminal) {
  Open(100, 30, 1, 25);
  FillWithShellText(*term);
  PutCursor(40, 5);
  EraseToLineEnd();
  Flush();
  ExpectShowsGrid();
  EXPECT_EQ(term->Text(5, 40, 100), std::string(61, ' '));
  EXPECT_EQ(term->At(90, 4), ShellText(90, 4));
  EXPECT_EQ(term->At(90, 6), ShellText(90, 6));
  EXPECT_EQ(term->At(3, 26), ShellText(3, 26));
}

TEST_F(Repaint, FullRepaintBringsBackTheGridAndItsErasedSurroundings) {
  Open(100, 30, 1, 25);
  DrawFirstScreen();
  Flush();
  FillWithShellText(*term);  // whatever happened to the terminal meanwhile
  view.FullRepaint = true;
  Flush();
  ExpectShowsGrid();
  for (int r = 1; r <= 30; ++r) {
    int from = r <= 25 ? 81 : 1;
    EXPECT_EQ(term->Text(r, from, 100), std::string(static_cast<size_t>(101 - from), ' ')) << r;
  }
}

TEST_F(Repaint, ASmallerTerminalShowsWhatFitsUntilItGrows) {
  Open(60, 20, 1, 20);
  DrawFirstScreen();
  PutCursor(70, 23);
  Flush();
  ExpectShowsGrid();
  EXPECT_EQ(term->CursorColumn(), 60);
  EXPECT_EQ(term->CursorRow(), 20);
  term->Resize(30, 100);
  view.Width = 100;
  view.Height = 30;
  view.FullRepaint = true;
  Flush();
  ExpectShowsGrid();
  EXPECT_TRUE(term->Shows(2, 1, "\u2550 Velloran \u2550"));
}

}  // namespace
