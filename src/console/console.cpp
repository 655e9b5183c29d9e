// Console operations on the in-memory grid. Keys come from the terminal driver or, for tests
// and tools, from a scripted queue.

#include "velloran/console.hpp"

#include <cstring>

#include "screen.hpp"
#include "terminal.hpp"
#include "velloran/text.hpp"

// Drawing changes only this grid, its cursor and its change marks; the terminal shows the result
// when its driver flushes, at a key wait or at the end. A start call comes first: it resets the
// grid and sets UseTerminal, which decides where NextKey gets its keys.
CellGrid Screen;

namespace {

constexpr unsigned char EscKey = 27;
constexpr int ScriptCapacity = 1 << 16;

bool UseTerminal = false;
unsigned char Script[ScriptCapacity];
int ScriptLength = 0;
int ScriptNext = 0;
int PendingCode = -1;  // second code of a cursor or paging key
KeyReadHook OnKeyRead = nullptr;

// Cells start as UnknownCell, not blanks, because what the terminal shows is not known yet. A
// leftover PendingCode would come out as the new session's first key.
void ResetGrid() {
  for (auto& row : Screen.Cells)
    for (auto& cell : row) cell = UnknownCell;
  Screen.Column = 1;
  Screen.Row = 1;
  Screen.Scrolls = 0;
  for (bool& changed : Screen.RowChanged) changed = true;
  for (bool& erased : Screen.ErasedToEnd) erased = false;
  Screen.ErasedLastRow = false;
  PendingCode = -1;
}

void ScrollUp() {
  std::memmove(Screen.Cells[0], Screen.Cells[1], sizeof(Screen.Cells[0]) * (ScreenRows - 1));
  for (auto& cell : Screen.Cells[ScreenRows - 1]) cell = ' ';
  // The erase marks describe row contents, so they move up with their rows.
  for (int r = 0; r < ScreenRows - 1; ++r) Screen.ErasedToEnd[r] = Screen.ErasedToEnd[r + 1];
  Screen.ErasedToEnd[ScreenRows - 1] = false;
  for (bool& changed : Screen.RowChanged) changed = true;  // every row moved
  // After 25 scrolls none of the old rows is left, so a higher count would add nothing.
  if (Screen.Scrolls < ScreenRows) ++Screen.Scrolls;
}

void LineFeed() {
  if (Screen.Row < ScreenRows)
    ++Screen.Row;
  else
    ScrollUp();
}

}  // namespace

// A position outside the grid is ignored and the cursor stays put, which keeps the cell indexing
// elsewhere in range.
void PutCursor(int column, int row) {
  if (column < 1 || column > ScreenColumns || row < 1 || row > ScreenRows) return;
  Screen.Column = column;
  Screen.Row = row;
}

void EraseToLineEnd() {
  for (int c = Screen.Column; c <= ScreenColumns; ++c) Screen.Cells[Screen.Row - 1][c - 1] = ' ';
  Screen.RowChanged[Screen.Row - 1] = true;
  Screen.ErasedToEnd[Screen.Row - 1] = true;
  if (Screen.Row == ScreenRows && Screen.Column == 1) Screen.ErasedLastRow = true;
}

void PutChar(unsigned char c) {
  switch (c) {
    case 7:
      return;
    case 8:
      if (Screen.Column > 1) --Screen.Column;
      return;
    case 10:
      LineFeed();
      return;
    case 13:
      Screen.Column = 1;
      return;
    default:
      break;
  }
  Screen.Cells[Screen.Row - 1][Screen.Column - 1] = c;
  Screen.RowChanged[Screen.Row - 1] = true;
  if (Screen.Column < ScreenColumns) {
    ++Screen.Column;
    return;
  }
  // The wrap happens at once: a character put at column 80 of row 25 scrolls the grid and ends up
  // in row 24.
  Screen.Column = 1;
  LineFeed();
}

void PutText(const char* text) {
  for (; *text != '\0'; ++text) PutChar(static_cast<unsigned char>(*text));
}

void PutNumber(int32_t n) {
  char text[DecimalTextMax + 1];
  DecimalText(n, text);
  PutText(text);
}

unsigned char NextKey() {
  // The hook also runs before a pending code is returned, so a cursor key triggers it twice.
  if (OnKeyRead != nullptr) OnKeyRead();
  if (PendingCode >= 0) {
    auto code = static_cast<unsigned char>(PendingCode);
    PendingCode = -1;
    return code;
  }
  int key;
  if (UseTerminal) {
    key = TerminalReadKey();
  } else {
    key = ScriptNext < ScriptLength ? Script[ScriptNext++] : EscKey;
  }
  // ExtendedKey | 72 yields 0 now and 72 on the next call. Script bytes pass unsplit, so a script
  // spells such a key as two bytes, 0 and 72.
  if (key & ExtendedKey) {
    PendingCode = key & 0xFF;
    return 0;
  }
  return static_cast<unsigned char>(key);
}

bool KeyReady() {
  // A script never blocks, since an exhausted one still answers Esc.
  if (PendingCode >= 0 || !UseTerminal) return true;
  return TerminalKeyReady();
}

void WaitUntilKeyReady() {
  if (!KeyReady()) TerminalWaitReady();
}

void ConsoleStartScripted(const unsigned char* keys, int count) {
  UseTerminal = false;
  ResetGrid();
  if (count > ScriptCapacity) count = ScriptCapacity;
  if (count > 0) std::memcpy(Script, keys, static_cast<size_t>(count));
  ScriptLength = count;
  ScriptNext = 0;
}

bool ConsoleStartTerminal() {
  // The reset must precede TerminalStart, which moves the grid cursor to where the shell left the
  // terminal's.
  ResetGrid();
  UseTerminal = TerminalStart();
  return UseTerminal;
}

void ConsoleEnd() {
  if (UseTerminal) TerminalEnd();
  UseTerminal = false;
}

void ConsoleAbort() {
  if (UseTerminal) TerminalAbort();
  UseTerminal = false;
}

int ConsoleFailure() {
  return TerminalFailure();
}

void ConsoleSetKeyReadHook(KeyReadHook hook) {
  OnKeyRead = hook;
}

// Both arguments are 1-based and must lie inside the grid.
uint16_t ConsoleCell(int column, int row) {
  return Screen.Cells[row - 1][column - 1];
}
int ConsoleCursorColumn() {
  return Screen.Column;
}
int ConsoleCursorRow() {
  return Screen.Row;
}
