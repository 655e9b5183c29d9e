#include "render_accounting.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "screen.hpp"
#include "velloran/console.hpp"
#include "velloran/cp437.hpp"
#include "velloran/game_file.hpp"
#include "velloran/text.hpp"
#include "vt_writer.hpp"

// The real console routines, reached through the linker's --wrap.
extern "C" {
void __real__Z7PutCharh(unsigned char c);
void __real__Z14EraseToLineEndv();
GameError __real__Z9ReadBytesiPhi(int32_t position, unsigned char* bytes, int count);
GameError __real__Z10WriteBytesiPKhi(int32_t position, const unsigned char* bytes, int count);
GameError __real__Z18GameFileStillNamedPb(bool* same);
GameError __real__Z12GameFileSizePl(int64_t* size);
GameError __real__Z12SyncGameFilev();
}

namespace {

bool Active = false;
uint16_t Shown[ScreenRows][ScreenColumns];  // the grid at the previous key read
int ShownColumn = 0;                        // 0: not known
int ShownRow = 0;
RefreshCost Current;
std::vector<RefreshCost> Refreshes;

TerminalView View;
char RepaintBuffer[RepaintCapacity];

// A value goes to the file in one positioned write, after one positioned read of the bytes
// it replaces (kept to put them back should the write be cut short).
void CountWrite() {
  ++Current.Writes;
  ++Current.Reads;
}

int Digits(int n) {
  int d = 1;
  while (n >= 10) {
    n /= 10;
    ++d;
  }
  return d;
}

// ESC [ n <final>, the count left out when it is 1.
int CountedSequence(int n) {
  return 3 + (n == 1 ? 0 : Digits(n));
}

// ESC [ row ; column H, with either number left out when it is 1.
int AbsoluteMove(int column, int row) {
  return 3 + (row == 1 ? 0 : Digits(row)) + (column == 1 ? 0 : 1 + Digits(column));
}

void NaiveChar(unsigned char c) {
  if (c == 7) return;
  if (c == 8 || c == 10 || c == 13) {
    Current.Naive += 1;
    return;
  }
  Current.Naive += AbsoluteMove(ConsoleCursorColumn(), ConsoleCursorRow()) + GlyphBytes(c);
}

void WrappedChar(unsigned char c) {
  if (Active) NaiveChar(c);
  __real__Z7PutCharh(c);
}

// Closes the refresh that ends at this key read.
void CloseRefresh() {
  long floor = 0;
  int column = ShownColumn;
  int row = ShownRow;
  for (int r = 0; r < ScreenRows; ++r) {
    int c = 0;
    while (c < ScreenColumns) {
      uint16_t cell = ConsoleCell(c + 1, r + 1);
      if (cell == Shown[r][c] || cell == UnknownCell) {
        ++c;
        continue;
      }
      floor += CursorMoveBytes(column, row, c + 1, r + 1);
      while (c < ScreenColumns) {
        cell = ConsoleCell(c + 1, r + 1);
        if (cell == Shown[r][c] || cell == UnknownCell) break;
        floor += GlyphBytes(static_cast<unsigned char>(cell));
        Shown[r][c] = cell;
        ++c;
      }
      // After column 80 a terminal's cursor waits to wrap: take its position as unknown.
      column = c < ScreenColumns ? c + 1 : 0;
      row = r + 1;
    }
  }
  floor += CursorMoveBytes(column, row, ConsoleCursorColumn(), ConsoleCursorRow());
  ShownColumn = ConsoleCursorColumn();
  ShownRow = ConsoleCursorRow();
  Current.Floor = floor;
  Current.Naive += AbsoluteMove(ConsoleCursorColumn(), ConsoleCursorRow());
  Current.Driver = BuildRepaint(View, Screen, RepaintBuffer);
  Refreshes.push_back(Current);
  Current = RefreshCost{};
}

void OnKeyRead() {
  if (Active) CloseRefresh();
}

}  // namespace

extern "C" {
void __wrap__Z7PutCharh(unsigned char c) {
  WrappedChar(c);
}
void __wrap__Z7PutTextPKc(const char* text) {
  for (; *text != '\0'; ++text) WrappedChar(static_cast<unsigned char>(*text));
}
void __wrap__Z9PutNumberi(int32_t n) {
  char text[DecimalTextMax + 1];
  DecimalText(n, text);
  for (const char* c = text; *c != '\0'; ++c) WrappedChar(static_cast<unsigned char>(*c));
}
void __wrap__Z14EraseToLineEndv() {
  if (Active) Current.Naive += AbsoluteMove(ConsoleCursorColumn(), ConsoleCursorRow()) + 3;
  __real__Z14EraseToLineEndv();
}
// One positioned read per call: the file is a regular file, which never returns short
// inside its length.
GameError __wrap__Z9ReadBytesiPhi(int32_t position, unsigned char* bytes, int count) {
  ++Current.Reads;
  return __real__Z9ReadBytesiPhi(position, bytes, count);
}
GameError __wrap__Z10WriteBytesiPKhi(int32_t position, const unsigned char* bytes, int count) {
  CountWrite();
  return __real__Z10WriteBytesiPKhi(position, bytes, count);
}
GameError __wrap__Z12GameFileSizePl(int64_t* size) {
  ++Current.Sizes;
  return __real__Z12GameFileSizePl(size);
}
GameError __wrap__Z18GameFileStillNamedPb(bool* same) {
  Current.Sizes += 2;  // the open file's identity and the name's
  return __real__Z18GameFileStillNamedPb(same);
}
GameError __wrap__Z12SyncGameFilev() {
  ++Current.Syncs;
  return __real__Z12SyncGameFilev();
}
}

int GlyphBytes(unsigned char cell) {
  char utf8[3];
  return Cp437Utf8(cell, utf8);
}

int CursorMoveBytes(int fromColumn, int fromRow, int column, int row) {
  if (fromColumn == column && fromRow == row) return 0;
  int best = AbsoluteMove(column, row);
  if (fromColumn == 0) return best;
  if (fromRow == row) {
    if (column == 1) return 1;                       // CR
    if (column == fromColumn - 1) return 1;          // BS
    best = std::min(best, CountedSequence(column));  // CHA
    int distance = column > fromColumn ? column - fromColumn : fromColumn - column;
    best = std::min(best, CountedSequence(distance));  // CUF, CUB
  } else if (fromColumn == column) {
    best = std::min(best, CountedSequence(row));  // VPA
    int distance = row > fromRow ? row - fromRow : fromRow - row;
    best = std::min(best, CountedSequence(distance));  // CUD, CUU
  }
  return best;
}

void AccountingStart() {
  for (auto& r : Shown)
    for (auto& cell : r) cell = UnknownCell;
  ShownColumn = 0;
  ShownRow = 0;
  Current = RefreshCost{};
  Refreshes.clear();
  ResetView(View, ScreenColumns, ScreenRows, 0, 0);
  Active = true;
  ConsoleSetKeyReadHook(OnKeyRead);
}

std::vector<RefreshCost> AccountingStop() {
  CloseRefresh();
  Active = false;
  ConsoleSetKeyReadHook(nullptr);
  return Refreshes;
}
