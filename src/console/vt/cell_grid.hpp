// The in-memory screen shared by the console routines and the terminal driver.
#pragma once

#include <cstdint>

#include "velloran/console.hpp"

struct CellGrid {
  uint16_t Cells[ScreenRows][ScreenColumns];  // code-page-437 bytes, or UnknownCell
  int Column;                                 // cursor, 1-based
  int Row;
  int Scrolls;                   // scrolls of the whole grid since the last flush
  bool ErasedToEnd[ScreenRows];  // an erase reached column 80 since the last flush
  bool ErasedLastRow;            // row 25 was erased from column 1 since the last flush
};

extern CellGrid Screen;
