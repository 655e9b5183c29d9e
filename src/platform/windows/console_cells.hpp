// The terminal output of the repaint shown on a console that does not interpret escape
// sequences itself: the bytes are read as a VT terminal would read them and turned into
// console calls (cells written at positions, fills, scrolls, the cursor).
//
// Some console hosts accept ENABLE_VIRTUAL_TERMINAL_PROCESSING without acting on it (wine's,
// among others): the sequences would land in the screen buffer as characters. Only the
// sequences the repaint and the restore send are acted on; any other is skipped whole.
#pragma once

#include <windows.h>

// Starts on the console output with the cursor where the console has it.
void CellsStart(HANDLE output);
// Reads the window's place and size again (after a resize).
void CellsResized();
// Shows bytes of UTF-8 text and escape sequences; a sequence may be split across calls.
// Returns 0 or the error of the failing console call.
int CellsWrite(const char* bytes, int count);
