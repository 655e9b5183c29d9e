// Bytes sent to the terminal per key by the Windows program under wine, and the time from the
// start to the first complete screen: velloran.exe in an 80x25 pty, read back through the
// terminal emulator of the end-to-end tests. wine's console writes a repaint to the terminal
// in several pieces, so a key's bytes are those that arrive until the emulator shows the
// screen (cells and cursor) that a scripted run of the same keys has at its next key read.
//
//   velloran_wine_terminal_output [--runs N]     (built with the end-to-end tests under wine)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "key_sessions.hpp"
#include "pty_session.hpp"
#include "velloran/app.hpp"
#include "velloran/console.hpp"
#include "velloran/cp437.hpp"

namespace {

constexpr int WaitMs = 20000;

struct Screen {
  uint16_t Cells[ScreenRows][ScreenColumns];
  int Column;
  int Row;
};

std::vector<Screen> Snapshots;

void TakeSnapshot() {
  Screen s;
  for (int r = 1; r <= ScreenRows; ++r)
    for (int c = 1; c <= ScreenColumns; ++c) s.Cells[r - 1][c - 1] = ConsoleCell(c, r);
  s.Column = ConsoleCursorColumn();
  s.Row = ConsoleCursorRow();
  Snapshots.push_back(s);
}

// The screen at each key read of a scripted run of the keys (then Esc) in a folder with the
// synthetic game file.
std::vector<Screen> ScriptedScreens(const KeySession& keys) {
  Session folder;  // only for its folder with the game file
  std::vector<unsigned char> codes = ScriptedCodes(keys);
  std::string previous = std::filesystem::current_path().string();
  std::filesystem::current_path(folder.Folder());
  Snapshots.clear();
  ConsoleStartScripted(codes.data(), static_cast<int>(codes.size()));
  ConsoleSetKeyReadHook(TakeSnapshot);
  MainProgram();
  ConsoleSetKeyReadHook(nullptr);
  std::filesystem::current_path(previous);
  return Snapshots;
}

bool Shows(const Emulator& term, const Screen& s) {
  if (term.CursorColumn() != s.Column || term.CursorRow() != s.Row) return false;
  for (int r = 1; r <= ScreenRows; ++r)
    for (int c = 1; c <= ScreenColumns; ++c) {
      uint16_t cell = s.Cells[r - 1][c - 1];
      if (cell != UnknownCell &&
          term.At(c, r) != static_cast<char32_t>(Cp437CodePoint(static_cast<unsigned char>(cell))))
        return false;
    }
  return true;
}

// Where the emulator's screen differs from the expected one, on standard error.
void Describe(const Emulator& term, const Screen& s) {
  std::fprintf(stderr, "  cursor %d,%d, expected %d,%d\n", term.CursorColumn(), term.CursorRow(),
               s.Column, s.Row);
  for (int r = 1; r <= ScreenRows; ++r)
    for (int c = 1; c <= ScreenColumns; ++c) {
      uint16_t cell = s.Cells[r - 1][c - 1];
      char32_t want = static_cast<char32_t>(Cp437CodePoint(static_cast<unsigned char>(cell)));
      if (cell != UnknownCell && term.At(c, r) != want)
        std::fprintf(stderr, "  cell %d,%d shows U+%04X, expected U+%04X\n", c, r,
                     static_cast<unsigned>(term.At(c, r)), static_cast<unsigned>(want));
    }
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

struct Tour {
  bool Ok = false;
  double FirstScreenMs = 0;
  long StartBytes = 0;
  long KeyBytes = 0;
};

Tour RunTour(const KeySession& keys, const std::vector<Screen>& screens) {
  Tour tour;
  Session session;
  auto start = std::chrono::steady_clock::now();
  session.Start();
  if (!session.WaitUntil([&] { return Shows(session.Term, screens[0]); }, WaitMs)) return tour;
  tour.FirstScreenMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  tour.StartBytes = static_cast<long>(session.Output.size());
  size_t read = 0;
  for (size_t k = 0; k + 1 < keys.size(); ++k) {
    read += keys[k].codes.size() == 2 ? 2 : 1;
    session.Send(keys[k].terminal);
    if (!session.WaitUntil([&] { return Shows(session.Term, screens[read]); }, WaitMs)) {
      std::fprintf(stderr, "key %zu (%s): the screen did not come\n", k, keys[k].name.c_str());
      Describe(session.Term, screens[read]);
      return tour;
    }
  }
  tour.KeyBytes = static_cast<long>(session.Output.size()) - tour.StartBytes;
  session.Send(keys.back().terminal);
  tour.Ok = session.WaitExit(WaitMs) == 0;
  return tour;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  if (argc == 3 && std::strcmp(argv[1], "--runs") == 0) runs = std::atoi(argv[2]);
  KeySession keys = NavigationTour();
  keys.push_back(QuitKey());
  std::vector<Screen> screens = ScriptedScreens(keys);
  long keyCount = static_cast<long>(keys.size()) - 1;
  std::vector<double> firstScreen;
  Tour last;
  for (int i = 0; i < runs; ++i) {
    last = RunTour(keys, screens);
    if (!last.Ok) {
      std::fprintf(stderr, "run %d failed\n", i + 1);
      return 1;
    }
    firstScreen.push_back(last.FirstScreenMs);
  }
  std::printf("navigation tour under wine: %ld keys, then Esc\n", keyCount);
  std::printf("  bytes: first screen %ld, keys %ld, per key %.1f\n", last.StartBytes, last.KeyBytes,
              static_cast<double>(last.KeyBytes) / static_cast<double>(keyCount));
  std::printf("  start to first complete screen, %d runs: first %.1f ms, median %.1f ms\n", runs,
              firstScreen.front(), Median(firstScreen));
  return 0;
}
