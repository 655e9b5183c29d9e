// The cell grid: the 80x25 screen as the program draws it, with what changed since the last
// flush. The console fills it; the terminal port shows it, each backend in its own way (escape
// sequences for a terminal, console cells on Windows).
#pragma once

#include <cstdint>

constexpr int GridColumns = 80;
constexpr int GridRows = 25;
// A cell the program has never written shows whatever the terminal showed at start.
constexpr uint16_t UnknownCell = 0x100;

struct CellGrid {
  uint16_t Cells[GridRows][GridColumns];  // code-page-437 bytes, or UnknownCell
  int Column;                             // cursor, 1-based
  int Row;
  // What changed since the last flush; the backend clears it once shown.
  bool RowChanged[GridRows];   // a cell of the row was written (or moved by a scroll)
  int Scrolls;                 // scrolls of the whole grid
  bool ErasedToEnd[GridRows];  // an erase reached column 80
  bool ErasedLastRow;          // row 25 was erased from column 1
};
