// Box frames of the panes and the highlight brackets.

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.hpp"
#include "velloran/console.hpp"
#include "velloran/screen.hpp"
#include "velloran/state.hpp"

namespace {

// Checks the drawing of boxes, pane frames and cursor brackets by comparing whole screens cell by
// cell. Each test captures the scripted console, changes that copy into the expected picture,
// calls the drawing code and compares a second capture with the copy. Most tests first fill the
// screen with this marker, so that even a stray blank shows up as a difference. The drawing also
// depends on the globals Pane and PaneStates, which the tests set just before the calls that need
// them.
constexpr uint16_t Marker = '@';

using Grid = std::vector<std::vector<uint16_t>>;  // [row - 1][column - 1]

// Copies the screen by value, so a grid taken before a drawing call still holds the old cells
// afterwards.
Grid Capture() {
  Grid g(ScreenRows, std::vector<uint16_t>(ScreenColumns));
  for (int r = 1; r <= ScreenRows; ++r)
    for (int c = 1; c <= ScreenColumns; ++c) g[r - 1][c - 1] = ConsoleCell(c, r);
  return g;
}

// Takes screen coordinates counted from 1, column first, while the grid is indexed from 0, row
// first. The position is not checked and must lie on the screen.
void Set(Grid& g, int column, int row, uint16_t value) {
  g[row - 1][column - 1] = value;
}

// The cells where two grids differ, one per line, or nothing when they are equal.
std::string Differences(const Grid& expected, const Grid& actual) {
  std::ostringstream out;
  for (int r = 1; r <= ScreenRows; ++r)
    for (int c = 1; c <= ScreenColumns; ++c)
      if (expected[r - 1][c - 1] != actual[r - 1][c - 1])
        out << "(" << c << "," << r << ") expected " << expected[r - 1][c - 1] << " got "
            << actual[r - 1][c - 1] << "\n";
  // Comparing this text with "" makes one failed expectation list every wrong cell.
  return out.str();
}

// Writes the marker into every cell but the last, whose write would scroll the grid.
void FillWithMarker() {
  for (int r = 1; r <= ScreenRows; ++r)
    for (int c = 1; c <= ScreenColumns; ++c)
      if (r < ScreenRows || c < ScreenColumns) {
        // Placing the cursor for each cell keeps the fill independent of where the previous write
        // left it.
        PutCursor(c, r);
        PutChar(static_cast<unsigned char>(Marker));
      }
}

// The tees join a divider to the frame: teeDown at its top end, teeUp at its bottom end.
struct Strokes {
  unsigned char topLeft, topRight, bottomLeft, bottomRight, horizontal, vertical, teeDown, teeUp;
};
// The values follow the field order of Strokes, so moving a field changes the expected shapes
// without a compile error.
constexpr Strokes Single = {0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3, 0xC2, 0xC1};
constexpr Strokes Double = {0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA, 0xCB, 0xCA};

class FramesTest : public ::testing::Test {
 protected:
  void SetUp() override { ConsoleStartScripted(nullptr, 0); }
};

TEST_F(FramesTest, DrawBoxWritesOnlyItsEdges) {
  struct Case {
    const char* name;
    int width;
    int height;
    // Counted from the left edge as 1: with the box at column 10, offset 3 puts the divider in
    // column 12. Offsets below 2 give no divider.
    int divider;
    bool doubled;
    bool clear;
    std::vector<std::string> picture;  // from the top-left corner; '.' is a cell not written
  };
  const Case cases[] = {
      {"width 2", 2, 3, -1, false, false, {"\xDA\xBF", "\xB3\xB3", "\xC0\xD9"}},
      {"height 2 with a divider",
       5,
       2,
       3,
       true,
       false,
       {"\xC9\xCD\xCB\xCD\xBB", "\xC8\xCD\xCA\xCD\xBC"}},
      {"divider offset 1",
       4,
       3,
       1,
       false,
       false,
       {"\xDA\xC4\xC4\xBF", "\xB3..\xB3", "\xC0\xC4\xC4\xD9"}},
      {"divider offset 0",
       4,
       3,
       0,
       false,
       false,
       {"\xDA\xC4\xC4\xBF", "\xB3..\xB3", "\xC0\xC4\xC4\xD9"}},
      {"divider offset -1",
       4,
       3,
       -1,
       false,
       false,
       {"\xDA\xC4\xC4\xBF", "\xB3..\xB3", "\xC0\xC4\xC4\xD9"}},
      {"divider offset 2",
       4,
       3,
       2,
       false,
       false,
       {"\xDA\xC2\xC4\xBF", "\xB3\xB3.\xB3", "\xC0\xC1\xC4\xD9"}},
      {"cleared interior",
       4,
       3,
       -1,
       false,
       true,
       {"\xDA\xC4\xC4\xBF", "\xB3  \xB3", "\xC0\xC4\xC4\xD9"}},
      {"divider over a cleared interior",
       5,
       4,
       3,
       true,
       true,
       {"\xC9\xCD\xCB\xCD\xBB", "\xBA \xBA \xBA", "\xBA \xBA \xBA", "\xC8\xCD\xCA\xCD\xBC"}},
  };
  constexpr int Left = 10;
  constexpr int Top = 5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh grid for each case, since strokes left by the previous box could hide an edge that
    // was not drawn.
    ConsoleStartScripted(nullptr, 0);
    Grid expected = Capture();
    // The cast to unsigned char matters for codes from 0x80 up: where char is signed, 0xDA would
    // otherwise become 0xFFDA in the grid.
    for (size_t y = 0; y < c.picture.size(); ++y)
      for (size_t x = 0; x < c.picture[y].size(); ++x)
        if (c.picture[y][x] != '.')
          Set(expected, Left + static_cast<int>(x), Top + static_cast<int>(y),
              static_cast<unsigned char>(c.picture[y][x]));
    DrawBox(Left, Top, c.width, c.height, c.divider, c.doubled, c.clear);
    EXPECT_EQ(Differences(expected, Capture()), "");
  }
}

// Redrawn over a screen full of markers, a pane frame rewrites its edges, the option pane its
// divider too, the edit pane its interior, and nothing else.
TEST_F(FramesTest, PaneFramesRewriteOnlyTheirEdges) {
  // The edges are absolute screen positions and belong to the frame. The divider is an absolute
  // column too, unlike the offset DrawBox takes.
  struct Case {
    int pane;
    int left;
    int top;
    int right;
    int bottom;
    int divider;  // column, 0 for none
    bool clear;
  };
  const Case cases[] = {
      {TablePane, 1, 3, 27, 6, 0, false},
      {SectionPane, 1, 8, 27, 24, 0, false},
      {OptionPane, 30, 3, 79, 24, 56, false},
      {EditPane, 15, 5, 66, 19, 0, true},
  };
  for (const Case& c : cases) {
    // Draws each pane once as the active one and once with another active: the table pane, or the
    // option pane when the table pane itself is drawn.
    for (int active : {c.pane, c.pane == TablePane ? OptionPane : TablePane}) {
      SCOPED_TRACE("pane " + std::to_string(c.pane) + ", active pane " + std::to_string(active));
      FillWithMarker();
      // Captured rather than assumed to be all markers, because the fill leaves the last cell
      // alone.
      Grid expected = Capture();
      const Strokes& s = active == c.pane ? Double : Single;
      for (int col = c.left + 1; col < c.right; ++col) {
        Set(expected, col, c.top, s.horizontal);
        Set(expected, col, c.bottom, s.horizontal);
      }
      for (int row = c.top + 1; row < c.bottom; ++row) {
        Set(expected, c.left, row, s.vertical);
        Set(expected, c.right, row, s.vertical);
        if (c.clear)
          for (int col = c.left + 1; col < c.right; ++col) Set(expected, col, row, ' ');
        // Has to follow the clearing, which blanks the whole interior row, divider column
        // included.
        if (c.divider != 0) Set(expected, c.divider, row, s.vertical);
      }
      Set(expected, c.left, c.top, s.topLeft);
      Set(expected, c.right, c.top, s.topRight);
      Set(expected, c.left, c.bottom, s.bottomLeft);
      Set(expected, c.right, c.bottom, s.bottomRight);
      // The tees replace horizontal strokes set above, so they come after the edge loop.
      if (c.divider != 0) {
        Set(expected, c.divider, c.top, s.teeDown);
        Set(expected, c.divider, c.bottom, s.teeUp);
      }
      Pane = active;
      DrawPaneFrame(c.pane);
      EXPECT_EQ(Differences(expected, Capture()), "");
    }
  }
}

TEST_F(FramesTest, PaneNumbersWithoutAFrameDrawNothing) {
  FillWithMarker();
  Grid before = Capture();
  Pane = TablePane;
  // All three calls share one comparison, so a failure shows the changed cells but not which
  // number caused them.
  for (int p : {0, 5, -1}) DrawPaneFrame(p);
  EXPECT_EQ(Differences(before, Capture()), "");
}

// The brackets are drawn first on row 0, then on the case's row: only one pair remains, and
// outside the two bracket columns of the list rows nothing changes.
TEST_F(FramesTest, BracketsMarkOneRow) {
  struct Case {
    const char* name;
    int pane;
    int active;
    // The index of the last row, not a count: 14 means 15 rows, here screen rows 9 to 23 for the
    // section pane.
    int32_t rows;
    int32_t cursor;
    int x1;
    int y1;
    int x2;
    bool drawn;
  };
  const Case cases[] = {
      {"section pane, row 0 to row 3", SectionPane, TablePane, 14, 3, 3, 9, 25, true},
      {"table pane, second row", TablePane, OptionPane, 1, 1, 3, 4, 25, true},
      {"option pane, last row, active", OptionPane, OptionPane, 19, 19, 32, 4, 54, true},
      {"edit pane while active", EditPane, EditPane, 6, 0, 17, 12, 38, true},
      {"edit pane while another pane is active", EditPane, SectionPane, 6, 2, 17, 12, 38, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FillWithMarker();
    Grid expected = Capture();
    if (c.drawn) {
      // Rows without the cursor expect blanks, not markers, in both bracket columns. With y1 9 and
      // cursor 3, the brackets stand on screen row 12.
      for (int i = 0; i <= c.rows; ++i) {
        Set(expected, c.x1, c.y1 + i, i == c.cursor ? '[' : ' ');
        Set(expected, c.x2, c.y1 + i, i == c.cursor ? ']' : ' ');
      }
    }
    Pane = c.active;
    PaneStates[c.pane].Rows = c.rows;
    // The first draw leaves a pair on row 0 that the second must blank once the cursor has moved.
    // For the inactive edit pane neither draw may touch a cell.
    PaneStates[c.pane].Cursor = 0;
    DrawCursorBrackets(c.pane);
    PaneStates[c.pane].Cursor = c.cursor;
    DrawCursorBrackets(c.pane);
    EXPECT_EQ(Differences(expected, Capture()), "");
  }
}

}  // namespace
