// The cell grid on a console that does not act on escape sequences: the runs of cells that
// changed are written with WriteConsoleOutputW, one call per run, and the cursor is set with
// the console API. No escape sequence is written or read here.
#pragma once

#include <windows.h>

#include <cstdint>

#include "velloran/port/terminal_port.hpp"

// Starts on the console output as it is: its window, its attributes, its cursor.
void ScreenStart(HANDLE output);
// The routines of the terminal port of the same names, on the console.
int ScreenShow(CellGrid& grid, const PortShow& how);
void ScreenLeave(PortLeave where);
int ScreenPlace(int column, int row);

// Columns First to Last (0-based, inclusive) of a row, written in one call.
struct CellRun {
  int First;
  int Last;
};
// The next run from column from on: known cells that differ from what the console shows,
// joined across a few cells it shows already (cheaper than a call of their own), never
// across an unknown cell, which stays as the console has it. False when there is none.
bool NextCellRun(const uint16_t* cells, const uint16_t* shown, int count, int from, CellRun* run);
