// Accounting of what each refresh of the program costs on a terminal, kept at every key read
// of a run on the scripted console:
// - floor: the UTF-8 bytes of the cells that changed since the previous key read, plus the
//   shortest cursor-positioning sequence before each run of changed cells and, when needed,
//   one more to put the cursor where the program left it;
// - naive: a renderer that writes every PutChar through at once, each with its own
//   absolute cursor move (and each erase as a move plus an erase), then parks the cursor;
// - driver: the bytes of the terminal driver's own repaint (BuildRepaint) for the refresh;
// - the game-file operations the program asked for.
// The console output routines are reached through the linker's --wrap of their symbols
// (see bench/CMakeLists.txt); the rest of the program is unchanged.
#pragma once

#include <vector>

struct RefreshCost {
  long Floor = 0;
  long Naive = 0;
  long Driver = 0;
  long Reads = 0;   // positioned reads of the game file
  long Writes = 0;  // positioned writes, one per value
  long Sizes = 0;   // status queries of the game file and its name
  long Syncs = 0;   // forced writes to the disk
};

// Starts accounting for a run that begins now (call after ConsoleStartScripted): the terminal
// is taken to show nothing known, its cursor position unknown.
void AccountingStart();
// Ends the run's accounting with the refresh after the last key read, and returns one entry
// per refresh: entry 0 is what precedes the first key read, entry i the refresh that key
// code i - 1 caused.
std::vector<RefreshCost> AccountingStop();

// Bytes of the shortest sequence that moves a cursor from (fromColumn, fromRow) to
// (column, row); fromColumn 0 means the cursor position is not known.
int CursorMoveBytes(int fromColumn, int fromRow, int column, int row);
// Bytes of the UTF-8 form of the code-page-437 glyph of a cell byte.
int GlyphBytes(unsigned char cell);
