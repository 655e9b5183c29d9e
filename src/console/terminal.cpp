// The terminal driver's neutral half: it takes the terminal through the platform's port,
// hands the cell grid and what changed in it to the port at each refresh (which shows it with
// one write on a terminal), turns input bytes into keys with their timing, and gives the
// terminal back exactly as found on every way out. It makes no system call of its own.
//
// The grid maps to the top-left 80x25 cells of the terminal. No alternate screen is used, so
// the shell's text stays in view until the program draws over it and the last screen stays
// after the end. End, suspend, resume and resize events are acted on at the next wait or
// flush, so the terminal is never restored in the middle of an escape sequence and the game
// file never in the middle of a change.
//
// What each way out leaves:
// - the normal end: the last screen, the cursor at the grid cursor, the settings as found;
// - a run-time error (TerminalAbort) and a failed terminal (its output fails, or its input is
//   gone without an end event): the screen as last sent, the settings as found and the cursor
//   at the start of the line below the grid, where the message goes;
// - an exit that skipped the end (atexit): the same, but the cursor where the last repaint
//   put it;
// - an end event (SIGINT, SIGTERM, SIGHUP, SIGQUIT on POSIX, also from Ctrl+C and Ctrl+\):
//   as a run-time error, then the program ends as the event asks (death by the signal), not
//   waiting long for a terminal that takes no output. That end is the signal's own default
//   action, taken once the terminal is given back, not a decision about an error, so the
//   driver takes it here;
// - a suspend (Ctrl+Z): the settings as found and the cursor at the bottom left of the grid
//   while stopped; raw mode and a full repaint when continued.
// A failed terminal does not end the program: the driver records the failure's error code
// (TerminalFailure), gives the terminal back and from then on answers every key wait at once
// with Esc and flushes nothing, so that every loop above unwinds without writing anything;
// the application then asks for the failure and ends with the run-time error.
// In all of them synchronized update is off, the cursor is visible and no scroll region is
// left set. The program never changes colours or switches screens.

#include "terminal.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "screen.hpp"
#include "velloran/key_decoder.hpp"
#include "velloran/port/process_port.hpp"
#include "velloran/port/terminal_port.hpp"

namespace {

constexpr int ReportWaitMs = 200;     // for the answer to the cursor position request
constexpr int HangupWaitMs = 200;     // for the hangup's end event that follows a lost input
constexpr int RestoreWaitMs = 1000;   // for a terminal that has stopped reading
constexpr int EndRestoreWaitMs = 50;  // the same when an end event asks to end at once
constexpr int InputCapacity = 4096;
constexpr int NoLimit = -1;
constexpr int EscKey = 27;  // every key wait's answer once the terminal is not held

bool Active = false;
bool ExitRestoreRegistered = false;
int Width = GridColumns;  // the terminal's size as last read
int Height = GridRows;
bool RepaintAll = false;  // the terminal's content is lost: the next flush shows all
unsigned char InputBytes[InputCapacity];
KeyInput Input = {InputBytes, InputCapacity, 0, RestNone};
int64_t InputTime = 0;  // when bytes last arrived
int ReadyKey = NoKey;
int StartError = 0;  // why the start could not use the terminal
int Failure = 0;     // the error code of a failed terminal; 0 while it works

void SayCannotUse(int error) {
  char reason[96];
  PortErrorText(error, reason, sizeof reason);
  char line[160];
  std::snprintf(line, sizeof line, "velloran: cannot use the terminal: %s\n", reason);
  PortSay(line);
}

void ReadSize() {
  int width;
  int height;
  if (!PortTerminalSize(&width, &height)) return;
  Width = width;
  Height = height;
}

// Gives the terminal back as found, waiting at most waitMs for a terminal that takes no
// output; does nothing when it is not taken. With belowGrid the cursor goes to the start of
// the line below the grid, so that a message and the shell's prompt come below the screen.
// Never fails and never ends the program, so every failure path may use it.
void ReleaseTerminal(int waitMs, bool belowGrid) {
  if (!Active) return;
  Active = false;
  PortTerminalLeave(belowGrid ? PortLeaveBelowGrid : PortLeaveInPlace, waitMs);
  PortTerminalGiveBack();
}

void ReleaseAtExit() {
  ReleaseTerminal(RestoreWaitMs, false);
}

// An end event's end: death by the signal, its default action, with the terminal given back.
[[noreturn]] void EndAsTaken() {
  int code = PortEndCode();
  ReleaseTerminal(EndRestoreWaitMs, true);
  PortDieByEnd(code);
}

// Ends the program as the pending end event asks, with the terminal given back.
[[noreturn]] void EndByEvent() {
  while (PortEndPending() && PortTakeEvent() != PortEndAsked) {
  }
  EndAsTaken();
}

// Ctrl+Z: the terminal goes back to the shell, with the cursor at the bottom left of the
// grid so that the shell goes on below it; after the stop raw mode comes back and the
// whole grid is shown again.
void Suspend() {
  PortTerminalLeave(PortLeaveBottomLeft, RestoreWaitMs);
  PortSuspend();
  PortTerminalRetake();
  ReadSize();
  RepaintAll = true;
}

void ServiceEvents() {
  for (;;) {
    switch (PortTakeEvent()) {
      case PortNoEvent:
        return;
      case PortEndAsked:
        EndAsTaken();
      case PortSuspendAsked:
        Suspend();
        break;
      case PortResumed:
        // Whoever had the terminal meanwhile may have changed its modes and its content.
        PortTerminalRetake();
        ReadSize();
        RepaintAll = true;
        break;
      case PortResized:
        ReadSize();
        RepaintAll = true;
        break;
    }
  }
}

// The terminal has failed: the failure is kept for the application, the terminal given back
// as for a run-time error, and the keys not yet taken are dropped.
void Fail(int error) {
  Failure = error;
  ReadyKey = NoKey;
  ReleaseTerminal(RestoreWaitMs, true);
}

// Shows the grid's changes (all of it after a resize or a resume); a failure fails the
// terminal. An end event that cuts the output short is acted on by the caller.
void ShowGrid(bool last) {
  PortShow how = {Width, Height, RepaintAll, last};
  RepaintAll = false;
  int error = PortTerminalShow(Screen, how);
  if (error != 0 && !PortEndPending()) Fail(error);
}

// Waits up to timeoutMs (-1: without end) for input or an event, and reads what came.
// Returns 0, or the error that says the terminal's input is gone.
int ReadInput(int timeoutMs) {
  PortReadResult r =
      PortTerminalRead(Input.Bytes + Input.Length, Input.Capacity - Input.Length, timeoutMs);
  if (r.Count > 0) {
    Input.Length += r.Count;
    InputTime = PortNowMs();
  }
  return r.Error;
}

// The terminal's input is gone: that is a hangup, whose end event usually follows at once
// and then decides; without it the loss fails the terminal.
void InputLost(int error) {
  if (PortTerminalWaitEnd(HangupWaitMs)) EndByEvent();
  Fail(error);
}

int64_t WaitLeft() {
  return InputWaitMs(Input) - (PortNowMs() - InputTime);
}

// Takes the next key out of the input bytes into ReadyKey. A begun sequence whose wait is
// over is taken as it stands.
bool DecodeInput() {
  while (ReadyKey == NoKey) {
    KeyStep step = TakeKey(Input, WaitLeft() <= 0);
    if (step.Length == 0) break;
    ReadyKey = step.Key;
  }
  return ReadyKey != NoKey;
}

bool AwaitingBytes() {
  return Input.Length > 0 || Input.Rest != RestNone;
}

void WaitForKey() {
  for (;;) {
    ServiceEvents();
    if (DecodeInput()) return;
    TerminalFlush();      // sends nothing unless a resize or a resume asks for a repaint
    if (!Active) return;  // the repaint failed the terminal
    int64_t timeout = NoLimit;
    if (AwaitingBytes()) {
      timeout = WaitLeft();
      if (timeout < 0) timeout = 0;
    }
    int error = ReadInput(static_cast<int>(timeout));
    if (error != 0) {
      InputLost(error);
      return;
    }
  }
}

// A step of the start, where a failure means the terminal cannot be used; an end event
// meanwhile ends the program.
bool StartStep(int error) {
  if (error == 0) return true;
  if (PortEndPending()) EndByEvent();
  StartError = error;
  return false;
}

// Takes an answer of the terminal out of the input, where keys typed meanwhile stay.
void RemoveInput(const CursorReport& answer) {
  Input.Length -= answer.Length;
  std::memmove(Input.Bytes + answer.Start, Input.Bytes + answer.Start + answer.Length,
               static_cast<size_t>(Input.Length - answer.Start));
}

// Asks the terminal where its cursor is (unless the platform can say), with keys typed
// meanwhile left in the input.
bool FindTerminalCursor(int* column, int* row) {
  if (PortTerminalCursor(column, row)) return true;
  if (!StartStep(PortTerminalAskCursor())) return false;
  int64_t deadline = PortNowMs() + ReportWaitMs;
  CursorReport report;
  for (;;) {
    if (PortEndPending()) EndByEvent();
    if (FindCursorReport(Input.Bytes, Input.Length, &report)) {
      RemoveInput(report);
      *column = report.Column;
      *row = report.Row;
      return true;
    }
    // A terminal without a position report answers the attributes request alone.
    CursorReport attributes;
    if (FindDeviceAttributes(Input.Bytes, Input.Length, &attributes)) {
      RemoveInput(attributes);
      return false;
    }
    int64_t left = deadline - PortNowMs();
    if (left <= 0 || Input.Length == Input.Capacity) return false;
    if (ReadInput(static_cast<int>(left)) != 0) return false;
  }
}

// Puts the grid cursor where the shell left the terminal's. When the terminal does not say
// in time, the cursor is taken to be at the start of the last grid row, where the shell's
// cursor usually is once the screen has filled, and its true place is left unknown.
bool LocateCursor() {
  StartError = 0;
  int column = 1;
  int row = GridRows;
  if (FindTerminalCursor(&column, &row)) {
    column = column < 1 ? 1 : column > Width ? Width : column;
    row = row < 1 ? 1 : row > Height ? Height : row;
    // A taller terminal's content goes up so that the cursor's line becomes row 25.
    if (!StartStep(PortTerminalPlace(column, row))) return false;
    if (row > GridRows) row = GridRows;
  } else if (StartError != 0) {
    return false;
  }
  Screen.Column = column < GridColumns ? column : GridColumns;
  Screen.Row = row;
  return true;
}

}  // namespace

bool TerminalStart() {
  if (Active) return true;
  int width;
  int height;
  int error;
  PortTerminalStatus status = PortTerminalCheck(&width, &height, &error);
  if (status == PortTerminalNotTerminal) {
    PortSay("velloran: standard input and output must be a terminal\n");
    return false;
  }
  if (status == PortTerminalFailed) {
    SayCannotUse(error);
    return false;
  }
  // A terminal that does not know its size (some serial lines) is taken to be 80x25.
  if (width <= 0 || height <= 0) {
    width = GridColumns;
    height = GridRows;
  }
  if (width < GridColumns || height < GridRows) {
    char line[128];
    std::snprintf(line, sizeof line,
                  "velloran: the terminal must be at least %dx%d characters, it is %dx%d\n",
                  GridColumns, GridRows, width, height);
    PortSay(line);
    return false;
  }
  Input.Length = 0;
  Input.Rest = RestNone;
  ReadyKey = NoKey;
  Failure = 0;
  Width = width;
  Height = height;
  RepaintAll = false;
  error = PortTerminalTake();
  if (error != 0) {
    SayCannotUse(error);
    return false;
  }
  Active = true;
  if (!ExitRestoreRegistered) ExitRestoreRegistered = std::atexit(ReleaseAtExit) == 0;
  if (!LocateCursor()) {
    ReleaseTerminal(RestoreWaitMs, false);
    SayCannotUse(StartError);
    return false;
  }
  return true;
}

void TerminalFlush() {
  if (!Active) return;
  ServiceEvents();
  ShowGrid(false);
  if (Active) ServiceEvents();
}

int TerminalReadKey() {
  if (!Active) return EscKey;
  TerminalFlush();
  if (Active) WaitForKey();
  if (!Active) return EscKey;
  int key = ReadyKey;
  ReadyKey = NoKey;
  return key;
}

// Without the terminal a key is always ready: TerminalReadKey answers Esc at once.
bool TerminalKeyReady() {
  if (!Active) return true;
  ServiceEvents();
  if (DecodeInput()) return true;
  int error = ReadInput(0);
  if (error != 0) {
    InputLost(error);
    return true;
  }
  return DecodeInput();
}

void TerminalWaitReady() {
  if (!Active) return;
  TerminalFlush();
  if (Active) WaitForKey();
}

// The last screen stays in view, the cursor at the grid cursor; the final repaint and the
// restore go out as one write.
void TerminalEnd() {
  if (!Active) return;
  ServiceEvents();
  ShowGrid(true);
  if (PortEndPending()) EndByEvent();
  if (!Active) return;  // the last repaint failed the terminal, which is given back
  Active = false;
  PortTerminalGiveBack();
  if (PortEndPending()) PortDieByEnd(PortEndCode());
}

void TerminalAbort() {
  ReleaseTerminal(RestoreWaitMs, true);
}

int TerminalFailure() {
  return Failure;
}
