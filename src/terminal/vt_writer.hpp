// The VT writer: what a terminal that acts on escape sequences shows, and the bytes that bring
// it in line with the cell grid. Cells and what changed in, bytes out; no I/O here: a backend
// writes the bytes, the tests look at them.
#pragma once

#include <cstdint>

#include "velloran/port/cell_grid.hpp"

// The terminal as the program last left it. The grid maps to its top-left 80x25 cells.
struct TerminalView {
  uint16_t Cells[GridRows][GridColumns];  // UnknownCell where the terminal's cell is not known
  bool LineOwned[GridRows];  // the line beyond column 80 is blank: the program erased it
  bool BelowOwned;           // the lines below row 25 are blank: the program erased them
  int Width;                 // terminal size
  int Height;
  int Column;  // the terminal's cursor, 1-based, or 0 when not known
  int Row;
  bool FullRepaint;  // the terminal's content is lost: show every known cell again
};

// Enough for a full repaint of the grid with every cursor move it may need.
constexpr int RepaintCapacity = 16384;

// A terminal of the given size showing nothing the program knows, its cursor where given
// (0 when not known).
void ResetView(TerminalView& view, int width, int height, int column, int row);

// Writes into out (RepaintCapacity bytes) what brings the terminal from view to grid: the
// grid's pending scrolls as scrolls, then the cells that differ in the rows that changed (in
// every row after FullRepaint), erases where the grid was erased, and the cursor at the grid
// cursor; all as one synchronized update. Updates view, clears the grid's marks of change
// and returns the byte count, 0 when the terminal already shows the grid.
int BuildRepaint(TerminalView& view, CellGrid& grid, char* out);
