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
// Waits for a key; a cursor or paging key yields 0 and, on the next call, its code.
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

// Called at every NextKey, before the key is taken; for tests, tools and benchmarks that look
// at the screen and the state at the moments the program waits for a key. nullptr for none.
using KeyReadHook = void (*)();
void ConsoleSetKeyReadHook(KeyReadHook hook);

// Inspection, for tests and tools.
uint16_t ConsoleCell(int column, int row);
int ConsoleCursorColumn();
int ConsoleCursorRow();
