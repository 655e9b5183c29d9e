// The VT backend's output. The terminal view is what the program last left on the terminal;
// a repaint cut short by an end event is remembered, so that the restore ends the sequence it
// left open and puts back the scroll region it may have set.

#include "velloran/vt_output.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "vt_writer.hpp"

namespace {

constexpr int RestoreCapacity = 64;
constexpr char CancelSequence = 0x18;  // CAN: ends an escape sequence cut short
constexpr int NoLimit = -1;

VtLink Link = {nullptr, nullptr};
TerminalView View;
char Out[RepaintCapacity + RestoreCapacity];
bool OutputCut = false;  // a write was given up in the middle of a repaint
int GridColumn = 1;      // the grid cursor of the last repaint
int GridRow = 1;

int Append(char* s, int length, const char* text) {
  int n = static_cast<int>(std::strlen(text));
  std::memcpy(s + length, text, static_cast<size_t>(n));
  return length + n;
}

int AppendPosition(char* s, int length, int column, int row) {
  return length + std::snprintf(s + length, 16, "\x1b[%d;%dH", row, column);
}

int LastGridRow() {
  return View.Height < GridRows ? View.Height : GridRows;
}

// The sequences that put back what a repaint may have set: a cut repaint is ended and its
// scroll region reset (which homes the cursor, so the cursor goes back to the grid cursor);
// synchronized update is ended and the cursor is visible.
int RestoreSequence(char* s) {
  int length = 0;
  if (OutputCut) {
    s[length++] = CancelSequence;
    length = Append(s, length, "\x1b[r");
    int column = GridColumn < View.Width ? GridColumn : View.Width;
    int row = GridRow < View.Height ? GridRow : View.Height;
    length = AppendPosition(s, length, column, row);
  }
  return Append(s, length, "\x1b[?2026l\x1b[?25h");
}

// Writes the bytes in full. An end event that comes during the write ends it; a failure
// returns its error.
int WriteAll(const char* bytes, int count) {
  int done = 0;
  while (done < count) {
    int n = Link.Write(bytes + done, count - done, NoLimit);
    if (n > 0) done += n;
    if (done == count) return 0;
    if (Link.EndPending()) {
      OutputCut = true;
      return 0;
    }
    if (n < 0) {
      OutputCut = done > 0;
      return -n;
    }
  }
  return 0;
}

// A write during the start, where a short one means the terminal cannot be used.
int WriteAtStart(const char* bytes, int count) {
  int n = Link.Write(bytes, count, NoLimit);
  if (n == count) return 0;
  return n < 0 ? -n : EIO;
}

}  // namespace

void VtStart(VtLink link, int width, int height) {
  Link = link;
  OutputCut = false;
  GridColumn = 1;
  GridRow = 1;
  ResetView(View, width, height, 0, 0);
}

// The final screen and the visible cursor go out as one write.
int VtShow(CellGrid& grid, const PortShow& how) {
  View.Width = how.Width;
  View.Height = how.Height;
  if (how.RepaintAll) View.FullRepaint = true;
  GridColumn = grid.Column;
  GridRow = grid.Row;
  int count = BuildRepaint(View, grid, Out);
  if (how.Last) count = Append(Out, count, "\x1b[?25h");
  return count > 0 ? WriteAll(Out, count) : 0;
}

// Below the grid: the start of the line under its last row, where a line feed from row 25
// scrolls the terminal when it has no row below.
void VtLeave(PortLeave where, int timeoutMs) {
  char s[RestoreCapacity];
  int length = RestoreSequence(s);
  if (where != PortLeaveInPlace) length = AppendPosition(s, length, 1, LastGridRow());
  if (where == PortLeaveBelowGrid) s[length++] = '\n';
  Link.Write(s, length, timeoutMs);
  OutputCut = false;
}

// The position request, then a primary device attributes request, which every terminal
// answers, so that a terminal without position reports says so at once.
int VtAskCursor() {
  return WriteAtStart("\x1b[6n\x1b[c", 7);
}

// A taller terminal's content goes up so that the cursor's line becomes row 25: the grid
// keeps the top-left 80x25 cells, and what the shell last printed stays just above the grid
// cursor, as on a 25-row terminal.
int VtPlace(int column, int row) {
  if (row > GridRows) {
    char s[RestoreCapacity];
    int error = WriteAtStart(s, AppendPosition(s, 0, 1, View.Height));
    char lineFeeds[RestoreCapacity];
    std::memset(lineFeeds, '\n', sizeof lineFeeds);
    for (int left = row - GridRows; error == 0 && left > 0; left -= RestoreCapacity)
      error = WriteAtStart(lineFeeds, left < RestoreCapacity ? left : RestoreCapacity);
    if (error == 0) error = WriteAtStart(s, AppendPosition(s, 0, column, GridRows));
    if (error != 0) return error;
    row = GridRows;
  }
  View.Column = column;
  View.Row = row;
  return 0;
}
