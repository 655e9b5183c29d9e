// The console: an 80x25 grid of code-page-437 cells with one cursor, and a keyboard.
// The program's logic draws and reads keys only through these routines.
#pragma once

#include <cstdint>

#include "velloran/port/cell_grid.hpp"

constexpr int ScreenColumns = GridColumns;
constexpr int ScreenRows = GridRows;

void PutCursor(int column, int row);
void EraseToLineEnd();
void PutChar(unsigned char c);
void PutText(const char* text);
void PutNumber(int32_t n);
// Waits for a key; a cursor or paging key yields 0 and, on the next call, its code. Once the
// terminal has failed (ConsoleFailure) every call yields Esc at once and nothing is shown.
unsigned char NextKey();
bool KeyReady();
// Blocks until KeyReady would be true, keeping the screen up to date meanwhile.
void WaitUntilKeyReady();

// Lifecycle. A scripted console reads keys from a fixed queue and yields Esc once it is empty.
void ConsoleStartScripted(const unsigned char* keys, int count);
// Takes the terminal on standard input and output; on failure writes a one-line message on
// standard error and returns false.
bool ConsoleStartTerminal();
// Shows the last screen and gives the terminal back as it was found.
void ConsoleEnd();
// Gives the terminal back without touching the screen; safe after a failure.
void ConsoleAbort();
// The error code of a terminal that failed since it was taken (its output failed, or its
// input was gone without an end event), 0 for none. The console gave it back at the failure
// and ends nothing itself: the application ends the run with the run-time error.
int ConsoleFailure();

// Called at every NextKey, before the key is taken; for tests, tools and benchmarks that look
// at the screen and the state at the moments the program waits for a key. nullptr for none.
using KeyReadHook = void (*)();
void ConsoleSetKeyReadHook(KeyReadHook hook);

// Inspection, for tests and tools.
uint16_t ConsoleCell(int column, int row);
int ConsoleCursorColumn();
int ConsoleCursorRow();
