// VT output on the console API. The state is a VT terminal's: the cursor (with the pending
// wrap at the right margin), the scroll region and the parser's place in a sequence.

#include "console_cells.hpp"

namespace {

constexpr int MaxParameters = 4;
constexpr int RunCapacity = 512;

enum ParseState { Ground, Escape, Csi };

HANDLE Output = INVALID_HANDLE_VALUE;
SHORT Left = 0;  // the window's place in the screen buffer
SHORT Top = 0;
int Width = 80;
int Height = 25;
int X = 0;  // the cursor in the window, 0-based; X == Width is the pending wrap
int Y = 0;
int ScrollTop = 0;
int ScrollBottom = 24;
ParseState State = Ground;
bool Private = false;  // the sequence has a '?' (or other private marker)
int Parameters[MaxParameters];
int ParameterCount = 0;
unsigned long CodePoint = 0;  // a UTF-8 character being read
int Continuations = 0;
wchar_t Run[RunCapacity];  // characters to write from RunX, RunY on
int RunLength = 0;
int RunX = 0;
int RunY = 0;
int Error = 0;
bool CursorShown = true;  // as the sequences ask for it; hidden during a write

COORD At(int x, int y) {
  return {static_cast<SHORT>(Left + x), static_cast<SHORT>(Top + y)};
}

void Check(BOOL done) {
  if (!done && Error == 0) Error = static_cast<int>(GetLastError());
}

void FlushRun() {
  if (RunLength == 0) return;
  DWORD written = 0;
  Check(WriteConsoleOutputCharacterW(Output, Run, static_cast<DWORD>(RunLength), At(RunX, RunY),
                                     &written));
  RunLength = 0;
}

void ReadWindow() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(Output, &info)) return;
  Left = info.srWindow.Left;
  Top = info.srWindow.Top;
  Width = info.srWindow.Right - info.srWindow.Left + 1;
  Height = info.srWindow.Bottom - info.srWindow.Top + 1;
  X = info.dwCursorPosition.X - Left;
  Y = info.dwCursorPosition.Y - Top;
  X = X < 0 ? 0 : X >= Width ? Width - 1 : X;
  Y = Y < 0 ? 0 : Y >= Height ? Height - 1 : Y;
  ScrollTop = 0;
  ScrollBottom = Height - 1;
}

void Fill(int x, int y, int count) {
  if (count <= 0) return;
  DWORD written = 0;
  Check(FillConsoleOutputCharacterW(Output, L' ', static_cast<DWORD>(count), At(x, y), &written));
}

// The rows of the scroll region move up by one; a blank row comes in at its bottom.
void ScrollUp() {
  FlushRun();
  CONSOLE_SCREEN_BUFFER_INFO info;
  WORD attributes = GetConsoleScreenBufferInfo(Output, &info) ? info.wAttributes : 7;
  SMALL_RECT region = {Left, static_cast<SHORT>(Top + ScrollTop),
                       static_cast<SHORT>(Left + Width - 1),
                       static_cast<SHORT>(Top + ScrollBottom)};
  CHAR_INFO blank;
  blank.Char.UnicodeChar = L' ';
  blank.Attributes = attributes;
  if (ScrollBottom > ScrollTop)
    Check(ScrollConsoleScreenBufferW(Output, &region, &region, At(0, ScrollTop - 1), &blank));
  else
    Fill(0, ScrollTop, Width);
}

void LineFeed() {
  FlushRun();
  if (Y == ScrollBottom)
    ScrollUp();
  else if (Y < Height - 1)
    ++Y;
}

void Print(wchar_t c) {
  if (X >= Width) {
    FlushRun();
    X = 0;
    LineFeed();
  }
  if (RunLength == RunCapacity || (RunLength > 0 && (RunY != Y || RunX + RunLength != X)))
    FlushRun();
  if (RunLength == 0) {
    RunX = X;
    RunY = Y;
  }
  Run[RunLength++] = c;
  ++X;
}

int Parameter(int index, int otherwise) {
  return index < ParameterCount && Parameters[index] > 0 ? Parameters[index] : otherwise;
}

int Clamp(int value, int low, int high) {
  return value < low ? low : value > high ? high : value;
}

void SetCursorVisible(bool visible) {
  CONSOLE_CURSOR_INFO info;
  if (!GetConsoleCursorInfo(Output, &info) || (info.bVisible != FALSE) == visible) return;
  info.bVisible = visible ? TRUE : FALSE;
  Check(SetConsoleCursorInfo(Output, &info));
}

void PrivateSequence(char final) {
  if (Parameter(0, 0) == 25 && (final == 'h' || final == 'l')) CursorShown = final == 'h';
  // Synchronized update and every other private mode: a console shows each call at once.
}

void EraseInLine(int mode) {
  int column = X >= Width ? Width - 1 : X;
  if (mode == 0) Fill(column, Y, Width - column);
  if (mode == 1) Fill(0, Y, column + 1);
  if (mode == 2) Fill(0, Y, Width);
}

void EraseInDisplay(int mode) {
  if (mode == 0 || mode == 2) {
    EraseInLine(mode == 2 ? 2 : 0);
    for (int row = Y + 1; row < Height; ++row) Fill(0, row, Width);
  }
  if (mode == 1 || mode == 2) {
    for (int row = 0; row < Y; ++row) Fill(0, row, Width);
    if (mode == 1) EraseInLine(1);
  }
}

void Sequence(char final) {
  FlushRun();
  if (Private) {
    PrivateSequence(final);
    return;
  }
  int n = Parameter(0, 1);
  if (X >= Width && final != 'H' && final != 'f') X = Width - 1;
  switch (final) {
    case 'H':
    case 'f':
      Y = Clamp(Parameter(0, 1) - 1, 0, Height - 1);
      X = Clamp(Parameter(1, 1) - 1, 0, Width - 1);
      break;
    case 'A':
      Y = Clamp(Y - n, 0, Height - 1);
      break;
    case 'B':
      Y = Clamp(Y + n, 0, Height - 1);
      break;
    case 'C':
      X = Clamp(X + n, 0, Width - 1);
      break;
    case 'D':
      X = Clamp(X - n, 0, Width - 1);
      break;
    case 'K':
      EraseInLine(ParameterCount > 0 ? Parameters[0] : 0);
      break;
    case 'J':
      EraseInDisplay(ParameterCount > 0 ? Parameters[0] : 0);
      break;
    case 'r':
      ScrollTop = Clamp(Parameter(0, 1) - 1, 0, Height - 1);
      ScrollBottom = Clamp(Parameter(1, Height) - 1, 0, Height - 1);
      if (ScrollBottom <= ScrollTop) {
        ScrollTop = 0;
        ScrollBottom = Height - 1;
      }
      X = 0;  // setting the region homes the cursor
      Y = 0;
      break;
    default:
      break;  // anything else (such as a position request) has no effect here
  }
}

void Control(unsigned char b) {
  switch (b) {
    case '\r':
      FlushRun();
      X = 0;
      break;
    case '\n':
      LineFeed();
      break;
    case '\b':
      FlushRun();
      if (X >= Width) X = Width - 1;
      if (X > 0) --X;
      break;
    default:
      break;
  }
}

void CsiByte(unsigned char b) {
  if (b >= '0' && b <= '9') {
    if (ParameterCount == 0) ParameterCount = 1;
    int& p = Parameters[ParameterCount - 1];
    if (p < 10000) p = p * 10 + (b - '0');
  } else if (b == ';') {
    if (ParameterCount == 0) ParameterCount = 1;
    if (ParameterCount < MaxParameters) Parameters[ParameterCount++] = 0;
  } else if (b >= '<' && b <= '?') {
    Private = true;
  } else if (b >= 0x40 && b <= 0x7E) {
    State = Ground;
    Sequence(static_cast<char>(b));
  } else if (b < 0x20 || b > 0x7E) {
    State = Ground;  // cut short
  }
}

void BeginCsi() {
  State = Csi;
  Private = false;
  ParameterCount = 0;
  for (int& p : Parameters) p = 0;
}

void TextByte(unsigned char b) {
  if (Continuations > 0 && (b & 0xC0) == 0x80) {
    CodePoint = (CodePoint << 6) | (b & 0x3Fu);
    if (--Continuations == 0) Print(static_cast<wchar_t>(CodePoint <= 0xFFFF ? CodePoint : 0xFFFD));
    return;
  }
  Continuations = 0;
  if (b < 0x80) {
    Print(static_cast<wchar_t>(b));
  } else if (b >= 0xC2 && b <= 0xDF) {
    CodePoint = b & 0x1Fu;
    Continuations = 1;
  } else if (b >= 0xE0 && b <= 0xEF) {
    CodePoint = b & 0x0Fu;
    Continuations = 2;
  } else if (b >= 0xF0 && b <= 0xF4) {
    CodePoint = b & 0x07u;
    Continuations = 3;
  }
}

void Byte(unsigned char b) {
  if (b == 0x18 || b == 0x1A) {  // CAN, SUB: a sequence ends unfinished
    State = Ground;
    return;
  }
  if (b == 0x1B) {
    FlushRun();
    State = Escape;
    Continuations = 0;
    return;
  }
  switch (State) {
    case Escape:
      if (b == '[')
        BeginCsi();
      else
        State = Ground;  // a two-byte sequence: nothing the repaint sends
      return;
    case Csi:
      CsiByte(b);
      return;
    case Ground:
      if (b < 0x20)
        Control(b);
      else if (b != 0x7F)
        TextByte(b);
      return;
  }
}

}  // namespace

void CellsStart(HANDLE output) {
  Output = output;
  State = Ground;
  Continuations = 0;
  RunLength = 0;
  CONSOLE_CURSOR_INFO info;
  CursorShown = !GetConsoleCursorInfo(Output, &info) || info.bVisible != FALSE;
  ReadWindow();
}

void CellsResized() {
  int x = X;
  int y = Y;
  ReadWindow();
  X = x < Width ? x : Width - 1;
  Y = y < Height ? y : Height - 1;
}

// The cursor is hidden while the cells change, so that a console that shows each call at
// once (wine's, on a terminal) does not move and show it around every one of them.
int CellsWrite(const char* bytes, int count) {
  Error = 0;
  SetCursorVisible(false);
  for (int i = 0; i < count; ++i) Byte(static_cast<unsigned char>(bytes[i]));
  FlushRun();
  Check(SetConsoleCursorPosition(Output, At(X < Width ? X : Width - 1, Y)));
  if (CursorShown) SetCursorVisible(true);
  return Error;
}
