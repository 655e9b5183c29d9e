// The grid on the console's screen buffer. What the console shows of the grid is kept, so
// that a flush writes only the cells that differ, in rows that changed; the console shows
// each call at once, so the cursor is hidden while the cells change.

#include "console_screen.hpp"

#include <cstring>

#include "velloran/cp437.hpp"

namespace {

constexpr int RunGapMax = 4;  // shown cells written again to join two runs

HANDLE Output = INVALID_HANDLE_VALUE;
SHORT Left = 0;  // the window's place in the screen buffer
SHORT Top = 0;
int Width = GridColumns;
int Height = GridRows;
WORD Attributes = 7;                    // the screen buffer's own, as found
uint16_t Shown[GridRows][GridColumns];  // UnknownCell where the console's cell is not known
bool LineOwned[GridRows];               // the line beyond column 80 is blank: the program erased it
bool BelowOwned = false;                // the lines below row 25 are blank: the program erased them
int CursorColumn = 0;                   // where the cursor was set, 1-based; 0 when not known
int CursorRow = 0;
CHAR_INFO Run[GridColumns];
int Error = 0;

void Check(BOOL done) {
  if (!done && Error == 0) Error = static_cast<int>(GetLastError());
}

COORD At(int column, int row) {
  return {static_cast<SHORT>(Left + column - 1), static_cast<SHORT>(Top + row - 1)};
}

void ReadWindow() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(Output, &info)) return;
  Left = info.srWindow.Left;
  Top = info.srWindow.Top;
  Width = info.srWindow.Right - info.srWindow.Left + 1;
  Height = info.srWindow.Bottom - info.srWindow.Top + 1;
}

int VisibleColumns() {
  return Width < GridColumns ? Width : GridColumns;
}

int VisibleRows() {
  return Height < GridRows ? Height : GridRows;
}

void ForgetShown() {
  for (auto& line : Shown)
    for (uint16_t& cell : line) cell = UnknownCell;
  CursorColumn = 0;
  CursorRow = 0;
}

void SetCursorVisible(bool visible) {
  CONSOLE_CURSOR_INFO info;
  if (!GetConsoleCursorInfo(Output, &info) || (info.bVisible != FALSE) == visible) return;
  info.bVisible = visible ? TRUE : FALSE;
  Check(SetConsoleCursorInfo(Output, &info));
}

void PlaceCursor(int column, int row) {
  column = column < Width ? column : Width;
  row = row < Height ? row : Height;
  if (column == CursorColumn && row == CursorRow) return;
  Check(SetConsoleCursorPosition(Output, At(column, row)));
  CursorColumn = column;
  CursorRow = row;
}

// Blanks count cells from column, row on; their attributes stay.
void Fill(int column, int row, int count) {
  if (count <= 0) return;
  DWORD written = 0;
  Check(FillConsoleOutputCharacterW(Output, L' ', static_cast<DWORD>(count), At(column, row),
                                    &written));
}

// The grid's rows move up by count across the whole window width; blank rows come in at the
// grid's bottom, and the lines below it stay in place.
void ScrollGrid(int count) {
  int rows = VisibleRows();
  if (count >= rows) {
    for (int r = 1; r <= rows; ++r) Fill(1, r, Width);
  } else {
    SMALL_RECT region = {Left, Top, static_cast<SHORT>(Left + Width - 1),
                         static_cast<SHORT>(Top + rows - 1)};
    CHAR_INFO blank;
    blank.Char.UnicodeChar = L' ';
    blank.Attributes = Attributes;
    Check(ScrollConsoleScreenBufferW(Output, &region, &region, At(1, 1 - count), &blank));
  }
  int kept = count < GridRows ? GridRows - count : 0;
  std::memmove(Shown[0], Shown[GridRows - kept], sizeof Shown[0] * static_cast<size_t>(kept));
  std::memmove(LineOwned, LineOwned + GridRows - kept,
               sizeof LineOwned[0] * static_cast<size_t>(kept));
  for (int r = kept; r < GridRows; ++r) {
    for (uint16_t& cell : Shown[r]) cell = ' ';
    LineOwned[r] = true;
  }
}

void WriteRun(const CellGrid& grid, int row, CellRun run) {
  int count = run.Last - run.First + 1;
  for (int i = 0; i < count; ++i) {
    uint16_t cell = grid.Cells[row - 1][run.First + i];
    Run[i].Char.UnicodeChar =
        static_cast<wchar_t>(Cp437CodePoint(static_cast<unsigned char>(cell)));
    Run[i].Attributes = Attributes;
    Shown[row - 1][run.First + i] = cell;
  }
  COORD start = At(run.First + 1, row);
  SMALL_RECT region = {start.X, start.Y, static_cast<SHORT>(start.X + count - 1), start.Y};
  Check(WriteConsoleOutputW(Output, Run, {static_cast<SHORT>(count), 1}, {0, 0}, &region));
}

// The row's changed cells, and the blank beyond column 80 where the program erased that far.
void ShowRow(const CellGrid& grid, int row, bool all, bool* hidden) {
  CellRun run;
  for (int from = 0; NextCellRun(grid.Cells[row - 1], Shown[row - 1], VisibleColumns(), from, &run);
       from = run.Last + 1) {
    if (!*hidden) SetCursorVisible(false);
    *hidden = true;
    WriteRun(grid, row, run);
  }
  bool erased = grid.ErasedToEnd[row - 1];
  if (erased) LineOwned[row - 1] = true;
  if (Width > GridColumns && (erased || (all && LineOwned[row - 1])))
    Fill(GridColumns + 1, row, Width - GridColumns);
}

void ClearMarks(CellGrid& grid) {
  grid.Scrolls = 0;
  for (bool& changed : grid.RowChanged) changed = false;
  for (bool& erased : grid.ErasedToEnd) erased = false;
  grid.ErasedLastRow = false;
}

}  // namespace

bool NextCellRun(const uint16_t* cells, const uint16_t* shown, int count, int from, CellRun* run) {
  int c = from;
  while (c < count && (cells[c] == UnknownCell || cells[c] == shown[c])) ++c;
  if (c >= count) return false;
  run->First = c;
  run->Last = c;
  for (++c; c < count && cells[c] != UnknownCell && c - run->Last - 1 <= RunGapMax; ++c)
    if (cells[c] != shown[c]) run->Last = c;
  return true;
}

void ScreenStart(HANDLE output) {
  Output = output;
  Error = 0;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(Output, &info)) Attributes = info.wAttributes;
  ReadWindow();
  ForgetShown();
  for (bool& owned : LineOwned) owned = false;
  BelowOwned = false;
}

int ScreenShow(CellGrid& grid, const PortShow& how) {
  Error = 0;
  bool all = how.RepaintAll;
  if (all) {
    // The window may have moved or changed size, and what it shows is not known.
    ReadWindow();
    ForgetShown();
  }
  if (grid.Scrolls > 0 && !all) {
    // A window lower than the grid shows part of it: nothing to scroll there, all is shown.
    all = Height < GridRows;
    if (all)
      ForgetShown();
    else
      ScrollGrid(grid.Scrolls);
  }
  bool hidden = false;
  for (int r = 1; r <= VisibleRows(); ++r)
    if (all || grid.RowChanged[r - 1] || grid.ErasedToEnd[r - 1]) ShowRow(grid, r, all, &hidden);
  if (grid.ErasedLastRow) BelowOwned = true;
  if (Height > GridRows && (grid.ErasedLastRow || (all && BelowOwned)))
    for (int r = GridRows + 1; r <= Height; ++r) Fill(1, r, Width);
  PlaceCursor(grid.Column, grid.Row);
  if (hidden || how.Last) SetCursorVisible(true);
  ClearMarks(grid);
  return Error;
}

void ScreenLeave(PortLeave where) {
  Error = 0;
  ReadWindow();
  SetCursorVisible(true);
  if (where == PortLeaveInPlace) return;
  CursorColumn = 0;
  PlaceCursor(1, VisibleRows());
  // A line feed, which the console acts on as text: at the window's bottom it scrolls.
  DWORD written = 0;
  if (where == PortLeaveBelowGrid) WriteConsoleW(Output, L"\n", 1, &written, nullptr);
}

// A taller window's content goes up with line feeds at its bottom, as the console acts on
// them as text, so that the cursor's line becomes row 25.
int ScreenPlace(int column, int row) {
  Error = 0;
  ReadWindow();
  if (row > GridRows) {
    CursorColumn = 0;
    PlaceCursor(1, Height);
    DWORD written = 0;
    for (int left = row - GridRows; left > 0 && Error == 0; --left)
      Check(WriteConsoleW(Output, L"\n", 1, &written, nullptr));
    ReadWindow();
    row = GridRows;
  }
  CursorColumn = 0;
  PlaceCursor(column, row);
  return Error;
}
