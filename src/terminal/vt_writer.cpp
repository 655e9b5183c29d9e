// The VT writer: the difference between the grid and the terminal, as terminal output. Cursor
// moves are the shortest of an absolute position, relative moves (CR, LF after CR, BS,
// CUU/CUD/CUF/CUB) and writing again cells that already show the right glyph. Only sequences that
// every VT100-like terminal knows are used; LF only follows CR, so newline mode does not matter.

#include "vt_writer.hpp"

#include <cstring>

#include "velloran/cp437.hpp"

namespace {

constexpr int Unknown = 0;
constexpr int ExtraColumn = GridColumns + 1;  // first column beyond the grid
constexpr int ExtraRow = GridRows + 1;        // first row below the grid
constexpr char BeginUpdate[] = "\x1b[?2026h";
constexpr char EndUpdate[] = "\x1b[?2026l";
constexpr int BeginLength = sizeof BeginUpdate - 1;
constexpr int EndLength = sizeof EndUpdate - 1;
constexpr int MoveMax = 16;  // longest cursor move

// The most a repaint can take: the scroll; per row a first move, 80 glyphs of up to 3 bytes,
// at most 40 gaps between changed cells of up to 5 bytes each (ESC [ 7 9 C) and the erase
// with its move; then the final move and the end of the update.
constexpr int ScrollMax = 12 + GridRows + 3;
constexpr int RowMax = MoveMax + GridColumns * 3 + GridColumns / 2 * 5 + MoveMax + 3;
static_assert(BeginLength + ScrollMax + GridRows * RowMax + MoveMax + EndLength <= RepaintCapacity);

struct Output {
  char* Bytes;
  int Length;
};

void Put(Output& out, const char* bytes, int count) {
  if (out.Length + count > RepaintCapacity - EndLength) return;  // never reached: see the bound
  std::memcpy(out.Bytes + out.Length, bytes, static_cast<size_t>(count));
  out.Length += count;
}

void PutText(Output& out, const char* text) {
  Put(out, text, static_cast<int>(std::strlen(text)));
}

// A number in decimal into digits; returns its length.
int Decimal(int n, char* digits) {
  char reversed[12];
  int count = 0;
  do {
    reversed[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  for (int i = 0; i < count; ++i) digits[i] = reversed[count - 1 - i];
  return count;
}

// ESC [ n letter, with n left out when it is 1.
int Csi(char* s, int n, char letter) {
  int length = 0;
  s[length++] = '\x1b';
  s[length++] = '[';
  if (n != 1) length += Decimal(n, s + length);
  s[length++] = letter;
  return length;
}

int AbsoluteMove(char* s, int column, int row) {
  int length = 0;
  s[length++] = '\x1b';
  s[length++] = '[';
  if (row != 1 || column != 1) length += Decimal(row, s + length);
  if (column != 1) {
    s[length++] = ';';
    length += Decimal(column, s + length);
  }
  s[length++] = 'H';
  return length;
}

bool Known(uint16_t cell) {
  return cell != UnknownCell;
}

// Writing again the cells from..to-1 of a row moves the cursor across them unchanged when the
// terminal already shows them; returns the byte count of that, or -1 when it cannot be done.
int RewriteCost(const TerminalView& view, const CellGrid& grid, int row, int from, int to) {
  if (row > GridRows || to - from > MoveMax) return -1;
  int cost = 0;
  char glyph[3];
  for (int c = from; c < to; ++c) {
    if (c > GridColumns) return -1;
    uint16_t cell = grid.Cells[row - 1][c - 1];
    if (!Known(cell) || view.Cells[row - 1][c - 1] != cell) return -1;
    cost += Cp437Utf8(static_cast<unsigned char>(cell), glyph);
  }
  return cost;
}

void Rewrite(Output& out, const CellGrid& grid, int row, int from, int to) {
  char glyph[3];
  for (int c = from; c < to; ++c)
    Put(out, glyph, Cp437Utf8(static_cast<unsigned char>(grid.Cells[row - 1][c - 1]), glyph));
}

// The horizontal part of a relative move, from column from to column to on the same row.
void Horizontal(Output& out, const TerminalView& view, const CellGrid& grid, int row, int from,
                int to, bool emit, int* cost) {
  char s[MoveMax];
  if (to == from) {
    *cost = 0;
    return;
  }
  if (to == 1) {
    *cost = 1;
    if (emit) Put(out, "\r", 1);
    return;
  }
  if (to < from) {
    int back = from - to;
    int csi = Csi(s, back, 'D');
    if (back < csi) {
      *cost = back;
      if (emit)
        for (int i = 0; i < back; ++i) Put(out, "\b", 1);
    } else {
      *cost = csi;
      if (emit) Put(out, s, csi);
    }
    return;
  }
  int csi = Csi(s, to - from, 'C');
  int rewrite = RewriteCost(view, grid, row, from, to);
  if (rewrite >= 0 && rewrite <= csi) {
    *cost = rewrite;
    if (emit) Rewrite(out, grid, row, from, to);
  } else {
    *cost = csi;
    if (emit) Put(out, s, csi);
  }
}

// A relative move from the known cursor; emits it when emit is set; returns its cost.
int RelativeMove(Output& out, const TerminalView& view, const CellGrid& grid, int column, int row,
                 bool emit) {
  char s[MoveMax];
  int down = row - view.Row;
  int cost = 0;
  int fromColumn = view.Column;
  if (down > 0 && column == 1) {
    // CR first, so that LF goes down one line whatever the terminal's newline mode.
    int csi = Csi(s, down, 'B');
    if (view.Column != 1) {
      cost += 1;
      if (emit) Put(out, "\r", 1);
    }
    if (down <= csi) {
      cost += down;
      if (emit)
        for (int i = 0; i < down; ++i) Put(out, "\n", 1);
    } else {
      cost += csi;
      if (emit) Put(out, s, csi);
    }
    return cost;
  }
  if (down != 0) {
    int length = down > 0 ? Csi(s, down, 'B') : Csi(s, -down, 'A');
    cost += length;
    if (emit) Put(out, s, length);
  }
  int horizontal = 0;
  Horizontal(out, view, grid, row, fromColumn, column, emit, &horizontal);
  return cost + horizontal;
}

void MoveTo(Output& out, TerminalView& view, const CellGrid& grid, int column, int row) {
  if (view.Column == column && view.Row == row) return;
  char s[MoveMax];
  int absolute = AbsoluteMove(s, column, row);
  if (view.Column != Unknown && RelativeMove(out, view, grid, column, row, false) < absolute) {
    RelativeMove(out, view, grid, column, row, true);
  } else {
    Put(out, s, absolute);
  }
  view.Column = column;
  view.Row = row;
}

void PutCell(Output& out, TerminalView& view, uint16_t cell, int column, int row) {
  char glyph[3];
  Put(out, glyph, Cp437Utf8(static_cast<unsigned char>(cell), glyph));
  view.Cells[row - 1][column - 1] = cell;
  if (column < view.Width) {
    view.Column = column + 1;
  } else {
    view.Column = Unknown;  // at the right margin the terminal waits to wrap: place it anew
    view.Row = Unknown;
  }
}

void ForgetCursor(TerminalView& view) {
  view.Column = Unknown;
  view.Row = Unknown;
}

// Sends the grid's scrolls as scrolls of rows 1 to 25 and does the same to the view.
void Scroll(Output& out, TerminalView& view, const CellGrid& grid, int count) {
  if (view.Height < GridRows) {
    view.FullRepaint = true;  // the grid does not fit: nothing to scroll on the terminal
  } else if (view.Height == GridRows) {
    MoveTo(out, view, grid, 1, GridRows);
    for (int i = 0; i < count; ++i) Put(out, "\n", 1);
  } else {
    // A scroll region keeps the lines below the grid in place; setting and resetting it
    // homes the cursor.
    PutText(out, "\x1b[1;25r\x1b[25H");
    for (int i = 0; i < count; ++i) Put(out, "\n", 1);
    PutText(out, "\x1b[r");
    ForgetCursor(view);
  }
  int kept = GridRows - count;
  std::memmove(view.Cells[0], view.Cells[count], sizeof view.Cells[0] * static_cast<size_t>(kept));
  std::memmove(view.LineOwned, view.LineOwned + count,
               sizeof view.LineOwned[0] * static_cast<size_t>(kept));
  for (int r = kept; r < GridRows; ++r) {
    for (auto& cell : view.Cells[r]) cell = ' ';
    view.LineOwned[r] = true;  // a scrolled-in line is blank across the whole terminal
  }
}

// One grid row: the cells that differ, then the erase of what lies beyond column 80 (and
// below row 25) when the program erased that far.
void RepaintRow(Output& out, TerminalView& view, const CellGrid& grid, int row, bool full,
                bool eraseBelow) {
  int visible = view.Width < GridColumns ? view.Width : GridColumns;
  const uint16_t* cells = grid.Cells[row - 1];
  uint16_t* shown = view.Cells[row - 1];
  bool eraseBeyond =
      view.Width > GridColumns && (grid.ErasedToEnd[row - 1] || (full && view.LineOwned[row - 1]));
  // An erase to the end of the terminal line is fine where nothing lies beyond the grid or
  // what lies there is the program's own blank.
  bool lineErase = view.Width <= GridColumns || view.LineOwned[row - 1];
  const char* erase = eraseBelow ? "\x1b[J" : "\x1b[K";
  int blankFrom = GridColumns + 1;
  while (blankFrom > 1 && cells[blankFrom - 2] == ' ') --blankFrom;
  for (int c = 1; c <= visible; ++c) {
    uint16_t cell = cells[c - 1];
    if (!Known(cell) || cell == shown[c - 1]) continue;
    if (c >= blankFrom && lineErase) {
      int differing = 0;
      for (int k = c; k <= visible; ++k) differing += shown[k - 1] != ' ';
      if (differing > 3 || eraseBeyond || eraseBelow) {
        MoveTo(out, view, grid, c, row);
        PutText(out, erase);
        for (int k = c; k <= visible; ++k) shown[k - 1] = ' ';
        return;
      }
    }
    MoveTo(out, view, grid, c, row);
    PutCell(out, view, cell, c, row);
  }
  if (view.Width > GridColumns && (eraseBeyond || eraseBelow)) {
    MoveTo(out, view, grid, ExtraColumn, row);
    PutText(out, erase);
  } else if (eraseBelow) {
    MoveTo(out, view, grid, 1, ExtraRow);
    PutText(out, erase);
  }
}

}  // namespace

void ResetView(TerminalView& view, int width, int height, int column, int row) {
  for (auto& line : view.Cells)
    for (auto& cell : line) cell = UnknownCell;
  for (bool& owned : view.LineOwned) owned = false;
  view.BelowOwned = false;
  view.Width = width;
  view.Height = height;
  view.Column = column;
  view.Row = row;
  view.FullRepaint = false;
}

int BuildRepaint(TerminalView& view, CellGrid& grid, char* out) {
  Output o = {out, 0};
  Put(o, BeginUpdate, BeginLength);
  if (grid.Scrolls > 0) Scroll(o, view, grid, grid.Scrolls < GridRows ? grid.Scrolls : GridRows);
  bool full = view.FullRepaint;
  if (full) {
    for (auto& line : view.Cells)
      for (auto& cell : line) cell = UnknownCell;
    ForgetCursor(view);
    view.FullRepaint = false;
  }
  for (int r = 0; r < GridRows; ++r)
    if (grid.ErasedToEnd[r]) view.LineOwned[r] = true;
  if (grid.ErasedLastRow) {
    view.BelowOwned = true;
    view.LineOwned[GridRows - 1] = true;
  }
  bool eraseBelow = view.Height > GridRows && (grid.ErasedLastRow || (full && view.BelowOwned));
  // A row that did not change shows on the terminal as it is in the grid already.
  int rows = view.Height < GridRows ? view.Height : GridRows;
  for (int r = 1; r <= rows; ++r) {
    bool below = eraseBelow && r == GridRows;
    if (full || below || grid.RowChanged[r - 1] || grid.ErasedToEnd[r - 1])
      RepaintRow(o, view, grid, r, full, below);
  }
  int column = grid.Column < view.Width ? grid.Column : view.Width;
  int row = grid.Row < view.Height ? grid.Row : view.Height;
  MoveTo(o, view, grid, column, row);
  grid.Scrolls = 0;
  for (bool& changed : grid.RowChanged) changed = false;
  for (bool& erased : grid.ErasedToEnd) erased = false;
  grid.ErasedLastRow = false;
  if (o.Length == BeginLength) return 0;
  std::memcpy(o.Bytes + o.Length, EndUpdate, EndLength);
  return o.Length + EndLength;
}
