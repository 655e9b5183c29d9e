// The terminal as a platform provides it. The neutral terminal driver (key timing, repaint,
// flush and restore) calls only these routines; each platform implements them in its own
// small backend. Nothing here blocks for long: every wait has a time limit and ends early
// when an end event (a termination signal, a console control event) arrives.
#pragma once

#include <cstdint>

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
// Writes bytes without blocking past the time limit (-1: no limit) or a pending end event.
// Returns the number written (fewer than count when time ran out or an end event came), or
// -error on a failure of the terminal.
int PortTerminalWrite(const char* bytes, int count, int timeoutMs);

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
