// The terminal as a platform provides it. The neutral terminal driver (key timing, the flush
// decision and the restore) calls only these routines; each platform implements them in its
// own small backend. Input comes as the bytes a terminal sends for keys; output goes as the
// cell grid and what changed in it, which each backend shows in its own way. Nothing here
// blocks for long: every wait has a time limit and ends early when an end event (a
// termination signal, a console control event) arrives.
#pragma once

#include <cstdint>

#include "velloran/port/cell_grid.hpp"

// Why the terminal could not be taken.
enum PortTerminalStatus {
  PortTerminalReady,
  PortTerminalNotTerminal,  // standard input or output is not a terminal (or console)
  PortTerminalFailed,       // a call failed; the error code says why
};

// What happened outside the program since the last look; taken one at a time.
enum PortEvent {
  PortNoEvent,
  PortResized,       // the window changed size: read the size again, repaint everything
  PortResumed,       // the program was stopped and continued: modes and content may be lost
  PortSuspendAsked,  // the user asked to suspend (Ctrl+Z); act with PortSuspend
  PortEndAsked,      // the program must end (signal, closed window); PortEndCode says how
};

// The result of a read: bytes, nothing yet, or input that is gone for good.
struct PortReadResult {
  int Count;  // bytes placed in the buffer, 0 when the time ran out or an event came first
  int Error;  // 0, or the error that says the input is gone (end of file, hangup, failure)
};

// Checks the terminal and reports its size (columns, rows; 0 when it does not say).
// Changes nothing.
PortTerminalStatus PortTerminalCheck(int* width, int* height, int* error);
// Saves the terminal's modes and sets raw input and untranslated output; installs the
// handlers of end, suspend and resize events. Returns 0 or an error code, with the terminal
// as found on failure.
int PortTerminalTake();
// Puts the modes and handlers back as found. Never fails, never blocks for long; callable
// from every way out, more than once.
void PortTerminalGiveBack();
// Sets raw mode again after a resume, when somebody else may have changed the modes.
void PortTerminalRetake();
// The window size now; false when it cannot be read.
bool PortTerminalSize(int* width, int* height);
// Where the terminal's cursor is, when the platform can say without asking the terminal
// (1-based); false when the driver must ask with a cursor position request.
bool PortTerminalCursor(int* column, int* row);

// Waits up to timeoutMs (-1: no limit) for input bytes or an event, and reads what came.
PortReadResult PortTerminalRead(unsigned char* buffer, int capacity, int timeoutMs);
// Waits up to timeoutMs (-1: no limit) for an end event only, leaving input alone; true when
// one is pending. For the moment after the input was lost, when a hangup's event may follow.
bool PortTerminalWaitEnd(int timeoutMs);
// How the driver asks a flush to be shown.
struct PortShow {
  int Width;  // the terminal's size as last read
  int Height;
  bool RepaintAll;  // the terminal's content is lost (resize, resume): show every known cell
  bool Last;        // the final screen: the cursor is left visible, in the same output
};

// Brings the terminal in line with the grid: what changed since the last flush (or all of
// it), then the cursor at the grid cursor; nothing when the terminal already shows the grid.
// Clears the grid's marks of change. Returns 0 or the error of a failing terminal; an end
// event that comes meanwhile cuts the output short (PortEndPending is then true).
int PortTerminalShow(CellGrid& grid, const PortShow& how);

// Where a restore leaves the cursor.
enum PortLeave {
  PortLeaveInPlace,     // where the last output put it
  PortLeaveBelowGrid,   // at the start of the line below the grid (a message goes there)
  PortLeaveBottomLeft,  // at the start of the grid's last row (while suspended)
};
// Undoes what an output cut short or still in effect may have left (the cursor hidden, an
// update begun) and puts the cursor as asked, waiting at most timeoutMs (-1: no limit) for a
// terminal that takes no output. Never fails.
void PortTerminalLeave(PortLeave where, int timeoutMs);

// Asks the terminal where its cursor is, when PortTerminalCursor cannot say: the answer comes
// with the input as ESC [ row ; column R, followed by the answer to a primary device
// attributes request, which every terminal gives. Returns 0 or an error code.
int PortTerminalAskCursor();
// The terminal's cursor is at column, row (found by PortTerminalCursor or the answer to
// PortTerminalAskCursor). A row below the grid's last is brought up to it: the content is
// scrolled up so that the row becomes row 25. Returns 0 or an error code; an end event
// meanwhile cuts it short (PortEndPending is then true).
int PortTerminalPlace(int column, int row);

// The next pending event, removed from the pending set; PortNoEvent when there is none. An
// end event comes before the others. Once taken, an end event is no longer pending (so the
// driver's restore write goes out, within its time limit) but PortEndCode keeps its code.
PortEvent PortTakeEvent();
// True while an end event is pending (not yet taken).
bool PortEndPending();
// The code of the end event (a signal number on POSIX, a control event on Windows).
int PortEndCode();
// Stops the program until it is continued, where the platform has job control, with the
// terminal's modes as found while stopped; the driver calls PortTerminalRetake afterwards.
void PortSuspend();
// Ends the program as the end event with this code would have ended it (death by the
// signal on POSIX). Does not return.
[[noreturn]] void PortDieByEnd(int code);

// Milliseconds from some fixed point, never going back.
int64_t PortNowMs();
