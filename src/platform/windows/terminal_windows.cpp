// The terminal port on the Windows console. Output: on a console that acts on escape
// sequences, the VT writer's bytes (the same as on a Unix terminal) through WriteConsoleW;
// on any other, the grid's changed cells through the console API (console_screen). Input:
// keys from the console's key events turned into the bytes a terminal sends for them.
//
// The console's modes and code pages are saved when it is taken and put back on every way
// out. Ctrl+C, Ctrl+Break and closing the window come to a handler on a thread of their
// own; it only records the event and wakes the wait, and the main flow acts on it.

#include <windows.h>

#include "console_keys.hpp"
#include "console_screen.hpp"
#include "velloran/port/terminal_port.hpp"
#include "velloran/vt_output.hpp"

namespace {

// The exit code of a console program that a control event ended.
constexpr DWORD ControlExitCode = 0xC000013A;  // STATUS_CONTROL_C_EXIT
constexpr int WriteChunk = 4096;               // bytes of UTF-8 per console write

HANDLE Input = INVALID_HANDLE_VALUE;
HANDLE Output = INVALID_HANDLE_VALUE;
HANDLE Wake = nullptr;     // set by the control handler
wchar_t Wide[WriteChunk];  // a chunk of output in UTF-16, never longer than its UTF-8
bool Taken = false;
bool OutputTakesSequences = true;  // the console accepted the mode of escape sequences
bool Interprets = true;            // and acts on them
DWORD SavedInputMode = 0;
DWORD SavedOutputMode = 0;
UINT SavedInputCodePage = 0;
UINT SavedOutputCodePage = 0;

volatile LONG EndPendingFlag = 0;
volatile LONG EndCode = 0;
bool ResizePending = false;
int WindowWidth = 0;  // the window size last reported
int WindowHeight = 0;

// Bytes of the last key event not yet handed out, with the repeats still to come.
unsigned char KeyBytes[ConsoleKeyBytesMax];
int KeyLength = 0;
int KeyRepeats = 0;
wchar_t HighSurrogate = 0;

BOOL WINAPI OnControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      break;
    default:
      return FALSE;
  }
  if (InterlockedCompareExchange(&EndPendingFlag, 1, 0) == 0)
    InterlockedExchange(&EndCode, static_cast<LONG>(event));
  SetEvent(Wake);
  // After a close, logoff or shutdown the system ends the process once the handler returns;
  // the handler waits so that the main flow gives the console back first and exits.
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) Sleep(INFINITE);
  return TRUE;
}

bool ReadWindow(HANDLE output, int* width, int* height) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(output, &info)) return false;
  *width = info.srWindow.Right - info.srWindow.Left + 1;
  *height = info.srWindow.Bottom - info.srWindow.Top + 1;
  return true;
}

// Raw input: key events one by one, without echo or line editing; Ctrl+C stays a control
// event. Output: escape sequences interpreted, no carriage return added to a line feed; a
// console that knows no escape sequences (before Windows 10) gets its modes without them,
// and the grid is then shown through the console API.
bool SetModes() {
  // Quick edit off: a mouse selection would hold every write until it ends.
  DWORD input = (SavedInputMode & ~(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_MOUSE_INPUT |
                                    ENABLE_VIRTUAL_TERMINAL_INPUT | ENABLE_QUICK_EDIT_MODE)) |
                ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS;
  DWORD plain =
      (SavedOutputMode & ~(ENABLE_VIRTUAL_TERMINAL_PROCESSING | DISABLE_NEWLINE_AUTO_RETURN)) |
      ENABLE_PROCESSED_OUTPUT;
  DWORD sequences = plain | ENABLE_VIRTUAL_TERMINAL_PROCESSING | DISABLE_NEWLINE_AUTO_RETURN;
  if (!SetConsoleMode(Input, input)) return false;
  OutputTakesSequences = SetConsoleMode(Output, sequences) != 0;
  if (!OutputTakesSequences && !SetConsoleMode(Output, plain)) return false;
  return SetConsoleOutputCP(CP_UTF8) != 0;
}

void RestoreModes() {
  SetConsoleMode(Input, SavedInputMode | ENABLE_EXTENDED_FLAGS);
  SetConsoleMode(Output, SavedOutputMode);
  SetConsoleCP(SavedInputCodePage);
  SetConsoleOutputCP(SavedOutputCodePage);
}

// Whether the console acts on escape sequences, as the mode set says it should: in a screen
// buffer of its own, never shown, a step right and back leaves the cursor in place, where a
// console that takes them for characters moves it on by eight cells.
bool ConsoleInterpretsSequences() {
  HANDLE probe =
      CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (probe == INVALID_HANDLE_VALUE) return true;  // the console's word is all there is
  constexpr SHORT Start = 4;
  DWORD written = 0;
  CONSOLE_SCREEN_BUFFER_INFO info;
  bool interprets =
      SetConsoleMode(probe, ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING) &&
      SetConsoleCursorPosition(probe, {Start, 0}) &&
      WriteConsoleW(probe, L"\x1b[1C\x1b[1D", 8, &written, nullptr) &&
      GetConsoleScreenBufferInfo(probe, &info) && info.dwCursorPosition.X == Start;
  CloseHandle(probe);
  return interprets;
}

// Hands out the bytes of the key event in hand, as often as it repeats, while they fit.
int TakeKeyBytes(unsigned char* buffer, int capacity) {
  int count = 0;
  while (KeyRepeats > 0 && capacity - count >= KeyLength) {
    for (int i = 0; i < KeyLength; ++i) buffer[count++] = KeyBytes[i];
    --KeyRepeats;
  }
  return count;
}

// Reads the console events waiting now, without blocking, into buffer.
int ReadEvents(unsigned char* buffer, int capacity, int* error) {
  int count = TakeKeyBytes(buffer, capacity);
  while (KeyRepeats == 0) {
    DWORD waiting = 0;
    if (!GetNumberOfConsoleInputEvents(Input, &waiting)) {
      *error = static_cast<int>(GetLastError());
      return count;
    }
    if (waiting == 0) break;
    INPUT_RECORD record;
    DWORD read = 0;
    if (!ReadConsoleInputW(Input, &record, 1, &read)) {
      *error = static_cast<int>(GetLastError());
      return count;
    }
    if (read == 0) break;
    if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) ResizePending = true;
    if (record.EventType != KEY_EVENT) continue;
    const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    KeyLength = ConsoleKeyBytes(key, &HighSurrogate, KeyBytes);
    KeyRepeats = KeyLength > 0 ? (key.wRepeatCount > 0 ? key.wRepeatCount : 1) : 0;
    count += TakeKeyBytes(buffer + count, capacity - count);
  }
  return count;
}

// The end of a write chunk: never inside a UTF-8 character, which the console would show
// as two broken halves.
int ChunkEnd(const char* bytes, int start, int count) {
  int end = count - start > WriteChunk ? start + WriteChunk : count;
  if (end == count) return end;
  int back = end;
  while (back > start && (static_cast<unsigned char>(bytes[back]) & 0xC0) == 0x80) --back;
  return back > start ? back : end;
}

// The bytes are UTF-8; they go to the console as UTF-16 with WriteConsoleW, which every
// console host takes as written (byte-oriented writes in code page 65001 are counted wrongly
// by some hosts, wine's among them). A console write does not wait for a reader, so there
// is no time limit to keep.
int WriteBytes(const char* bytes, int count, int timeoutMs) {
  (void)timeoutMs;
  int done = 0;
  while (done < count) {
    if (done > 0 && EndPendingFlag != 0) break;
    int end = ChunkEnd(bytes, done, count);
    int units = MultiByteToWideChar(CP_UTF8, 0, bytes + done, end - done, Wide, WriteChunk);
    if (units <= 0) return -static_cast<int>(GetLastError());
    DWORD written = 0;
    if (!WriteConsoleW(Output, Wide, static_cast<DWORD>(units), &written, nullptr))
      return -static_cast<int>(GetLastError());
    if (written == 0) return -static_cast<int>(ERROR_WRITE_FAULT);
    done = end;
  }
  return done;
}

bool EndPending() {
  return EndPendingFlag != 0;
}

}  // namespace

PortTerminalStatus PortTerminalCheck(int* width, int* height, int* error) {
  *width = 0;
  *height = 0;
  *error = 0;
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (input == INVALID_HANDLE_VALUE || input == nullptr || output == INVALID_HANDLE_VALUE ||
      output == nullptr || !GetConsoleMode(input, &mode) || !GetConsoleMode(output, &mode))
    return PortTerminalNotTerminal;
  if (!ReadWindow(output, width, height)) {
    *error = static_cast<int>(GetLastError());
    return PortTerminalFailed;
  }
  return PortTerminalReady;
}

int PortTerminalTake() {
  if (Taken) return 0;
  Input = GetStdHandle(STD_INPUT_HANDLE);
  Output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (!GetConsoleMode(Input, &SavedInputMode) || !GetConsoleMode(Output, &SavedOutputMode))
    return static_cast<int>(GetLastError());
  SavedInputCodePage = GetConsoleCP();
  SavedOutputCodePage = GetConsoleOutputCP();
  if (Wake == nullptr) Wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (Wake == nullptr) return static_cast<int>(GetLastError());
  EndPendingFlag = 0;
  EndCode = 0;
  ResizePending = false;
  KeyLength = 0;
  KeyRepeats = 0;
  HighSurrogate = 0;
  ReadWindow(Output, &WindowWidth, &WindowHeight);
  if (!SetModes()) {
    int error = static_cast<int>(GetLastError());
    RestoreModes();
    return error;
  }
  // A console host on a Unix terminal (wine's) sets that terminal to raw input only once the
  // input is first waited for: waiting now, before the first screen, keeps a key typed early
  // from being echoed by the terminal.
  WaitForSingleObject(Input, 0);
  Interprets = OutputTakesSequences && ConsoleInterpretsSequences();
  if (Interprets)
    VtStart({WriteBytes, EndPending}, WindowWidth, WindowHeight);
  else
    ScreenStart(Output);
  if (!SetConsoleCtrlHandler(OnControl, TRUE)) {
    int error = static_cast<int>(GetLastError());
    RestoreModes();
    return error;
  }
  Taken = true;
  return 0;
}

void PortTerminalGiveBack() {
  if (!Taken) return;
  Taken = false;
  RestoreModes();
  SetConsoleCtrlHandler(OnControl, FALSE);
}

void PortTerminalRetake() {
  if (Taken) SetModes();
}

bool PortTerminalSize(int* width, int* height) {
  HANDLE output = Taken ? Output : GetStdHandle(STD_OUTPUT_HANDLE);
  return ReadWindow(output, width, height);
}

bool PortTerminalCursor(int* column, int* row) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  HANDLE output = Taken ? Output : GetStdHandle(STD_OUTPUT_HANDLE);
  if (!GetConsoleScreenBufferInfo(output, &info)) return false;
  *column = info.dwCursorPosition.X - info.srWindow.Left + 1;
  *row = info.dwCursorPosition.Y - info.srWindow.Top + 1;
  return *column >= 1 && *row >= 1;
}

// A console whose screen buffer is taller than its window reports no event when only the
// window's height changes: the size is looked at again at every read.
void NoticeWindowChange() {
  int width = 0;
  int height = 0;
  if (!ReadWindow(Output, &width, &height) || (width == WindowWidth && height == WindowHeight))
    return;
  WindowWidth = width;
  WindowHeight = height;
  ResizePending = true;
}

PortReadResult PortTerminalRead(unsigned char* buffer, int capacity, int timeoutMs) {
  ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeoutMs < 0 ? 0 : timeoutMs);
  NoticeWindowChange();
  for (;;) {
    if (EndPendingFlag != 0 || ResizePending) return {0, 0};
    int error = 0;
    int count = ReadEvents(buffer, capacity, &error);
    if (count > 0 || ResizePending) return {count, 0};
    if (error != 0) return {0, error};
    DWORD wait = INFINITE;
    if (timeoutMs >= 0) {
      ULONGLONG now = GetTickCount64();
      if (now >= deadline) return {0, 0};
      wait = static_cast<DWORD>(deadline - now);
    }
    HANDLE handles[2] = {Input, Wake};
    DWORD ready = WaitForMultipleObjects(2, handles, FALSE, wait);
    if (ready == WAIT_FAILED) return {0, static_cast<int>(GetLastError())};
    if (ready == WAIT_TIMEOUT) return {0, 0};
  }
}

bool PortTerminalWaitEnd(int timeoutMs) {
  ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeoutMs < 0 ? 0 : timeoutMs);
  while (EndPendingFlag == 0) {
    DWORD wait = INFINITE;
    if (timeoutMs >= 0) {
      ULONGLONG now = GetTickCount64();
      if (now >= deadline) break;
      wait = static_cast<DWORD>(deadline - now);
    }
    if (WaitForSingleObject(Wake, wait) != WAIT_OBJECT_0) break;
  }
  return EndPendingFlag != 0;
}

int PortTerminalShow(CellGrid& grid, const PortShow& how) {
  return Interprets ? VtShow(grid, how) : ScreenShow(grid, how);
}

void PortTerminalLeave(PortLeave where, int timeoutMs) {
  if (Interprets)
    VtLeave(where, timeoutMs);
  else
    ScreenLeave(where);
}

// Reached only when the console could not say where its cursor is: a console that acts on
// escape sequences answers the request in its input; the console API has nothing to ask.
int PortTerminalAskCursor() {
  return Interprets ? VtAskCursor() : static_cast<int>(ERROR_NOT_SUPPORTED);
}

int PortTerminalPlace(int column, int row) {
  return Interprets ? VtPlace(column, row) : ScreenPlace(column, row);
}

PortEvent PortTakeEvent() {
  if (EndPendingFlag != 0) {
    EndPendingFlag = 0;
    return PortEndAsked;
  }
  if (ResizePending) {
    ResizePending = false;
    return PortResized;
  }
  return PortNoEvent;
}

bool PortEndPending() {
  return EndPendingFlag != 0;
}

int PortEndCode() {
  return static_cast<int>(EndCode);
}

void PortSuspend() {}

void PortDieByEnd(int code) {
  (void)code;
  PortTerminalGiveBack();
  ExitProcess(ControlExitCode);
}

int64_t PortNowMs() {
  return static_cast<int64_t>(GetTickCount64());
}
