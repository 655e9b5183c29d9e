// Box frames of the panes and the highlight brackets of the highlighted row.

#include <cstdint>

#include "velloran/console.hpp"
#include "velloran/pane_geometry.hpp"
#include "velloran/screen.hpp"
#include "velloran/state.hpp"

namespace {

// Draws pane borders and row markers cell by cell from the geometry tables and the shared Pane and
// PaneStates. Strokes index the columns of FrameChars, so both must keep the same order, from 1
// because column 0 is filler. After Pane changes, borders stay as they were until DrawPaneFrame
// runs again.
enum Stroke {
  TopLeft = 1,
  TopRight,
  BottomLeft,
  BottomRight,
  Horizontal,
  Vertical,
  TeeDown,
  TeeUp
};

// Code-page-437 box characters by style (1 single, 2 double) and stroke (1 to 8).
const unsigned char FrameChars[3][9] = {
    {},
    {0, 218, 191, 192, 217, 196, 179, 194, 193},
    {0, 201, 187, 200, 188, 205, 186, 203, 202},
};

void PutRepeated(unsigned char c, int count) {
  for (int i = 0; i < count; ++i) PutChar(c);
}

}  // namespace

void DrawVLine(int column, int row, int count, unsigned char c) {
  for (int i = 0; i < count; ++i) {
    PutCursor(column, row + i);
    PutChar(c);
  }
}

void DrawBox(int left, int top, int width, int height, int divider, bool doubled, bool clear) {
  const unsigned char* s = FrameChars[doubled ? 2 : 1];
  int right = left + width - 1;
  int bottom = top + height - 1;
  PutCursor(left, top);
  PutChar(s[TopLeft]);
  PutRepeated(s[Horizontal], width - 2);
  PutChar(s[TopRight]);
  for (int r = top + 1; r <= bottom - 1; ++r) {
    PutCursor(left, r);
    PutChar(s[Vertical]);
    if (clear) PutRepeated(' ', width - 2);
    PutCursor(right, r);
    PutChar(s[Vertical]);
  }
  PutCursor(left, bottom);
  PutChar(s[BottomLeft]);
  PutRepeated(s[Horizontal], width - 2);
  PutChar(s[BottomRight]);
  // Comes after the borders because the tees overwrite horizontal strokes. For the option pane,
  // left 30 and divider 27 put the line in column 56.
  if (divider > 1) {
    int c = left + divider - 1;
    PutCursor(c, top);
    PutChar(s[TeeDown]);
    PutCursor(c, bottom);
    PutChar(s[TeeUp]);
    DrawVLine(c, top + 1, height - 2, s[Vertical]);
  }
}

void DrawPaneFrame(int p) {
  if (p < 1 || p > PaneCount) return;
  const PaneFrame& f = PaneGeometries[p].Frame;
  // Clear is set for the edit pane alone, so redrawing another frame keeps its list.
  DrawBox(f.Left, f.Top, f.Width, f.Height, f.Divider, Pane == p, f.Clear);
}

void DrawCursorBrackets(int p) {
  if (p < 1 || p > PaneCount) return;
  if (p == EditPane && Pane != EditPane) return;
  const PaneRect& r = PaneRects[p];
  const PaneState& s = PaneStates[p];
  // Rows serves as the last row offset, hence the + 1. Blanking the whole column removes the old
  // bracket without knowing where it was.
  DrawVLine(r.X1, r.Y1, s.Rows + 1, ' ');
  PutCursor(r.X1, r.Y1 + s.Cursor);
  PutChar('[');
  DrawVLine(r.X2, r.Y1, s.Rows + 1, ' ');
  PutCursor(r.X2, r.Y1 + s.Cursor);
  PutChar(']');
}
