// The terminal port's output on a terminal that acts on escape sequences, over a byte writer
// of the platform's: the VT writer's repaint at each flush, the sequences that undo a cut
// repaint, the cursor position request and the lift of a taller terminal's content. The POSIX
// backend, the Windows backend on a console that acts on the sequences, and the tests' fake
// port all show the grid through it, so every one of them sends the same bytes.
#pragma once

#include "velloran/port/terminal_port.hpp"

// Writes bytes without blocking past the time limit (-1: no limit) or a pending end event.
// Returns the number written (fewer than count when time ran out or an end event came), or
// -error on a failure of the terminal.
using VtWriteBytes = int (*)(const char* bytes, int count, int timeoutMs);
// Whether an end event is pending (PortEndPending of the backend).
using VtEndPending = bool (*)();

struct VtLink {
  VtWriteBytes Write;
  VtEndPending EndPending;
};

// Starts on a terminal of the given size that shows nothing the program knows.
void VtStart(VtLink link, int width, int height);
// The routines of the terminal port of the same names.
int VtShow(CellGrid& grid, const PortShow& how);
void VtLeave(PortLeave where, int timeoutMs);
int VtAskCursor();
int VtPlace(int column, int row);
