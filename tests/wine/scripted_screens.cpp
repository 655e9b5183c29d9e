/*
 * Runs MainProgram in this process on the scripted console, copies the cells and cursor at each
 * key read, and compares such copies with a terminal emulator. RunScriptedSession points Screens
 * at its own result for the length of the run, and TakeScreen, the key read hook, appends there.
 * That pointer, the hook and the working directory belong to the whole process, so two runs in it
 * must not overlap.
 */
#include "scripted_screens.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "synthetic_game.hpp"
#include "velloran/app.hpp"
#include "velloran/cp437.hpp"

namespace {

std::vector<ScriptedScreen>* Screens = nullptr;

void TakeScreen() {
  ScriptedScreen s;
  for (int r = 1; r <= ScreenRows; ++r)
    for (int c = 1; c <= ScreenColumns; ++c) s.Cells[r - 1][c - 1] = ConsoleCell(c, r);
  s.Column = ConsoleCursorColumn();
  s.Row = ConsoleCursorRow();
  Screens->push_back(s);
}

char32_t Glyph(uint16_t cell) {
  return static_cast<char32_t>(Cp437CodePoint(static_cast<unsigned char>(cell)));
}

}  // namespace

ScriptedRun RunScriptedSession(const KeySession& keys) {
  namespace fs = std::filesystem;
  ScriptedRun run;
  // A folder of this run's own: runs side by side (other test runs, other worktrees) must not
  // share one.
  std::string pattern = (fs::temp_directory_path() / "velloran-wine-scripted-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp " + pattern);
  // mkdtemp has replaced the X's in place, so pattern now holds the real name.
  fs::path folder = pattern;
  WriteFileBytes((folder / "DUNE2.EXE").string(), MakeSyntheticGame());
  fs::path previous = fs::current_path();
  fs::current_path(folder);
  std::vector<unsigned char> codes = ScriptedCodes(keys);
  Screens = &run.Screens;
  ConsoleStartScripted(codes.data(), static_cast<int>(codes.size()));
  ConsoleSetKeyReadHook(TakeScreen);
  MainProgram();
  ConsoleSetKeyReadHook(nullptr);
  Screens = nullptr;
  // The name is relative, so this read comes before the working directory is restored and the
  // folder removed.
  run.File = ReadFileBytes("DUNE2.EXE");
  fs::current_path(previous);
  fs::remove_all(folder);
  return run;
}

std::vector<size_t> ScreenAfterEachKey(const KeySession& keys) {
  std::vector<size_t> after;
  size_t reads = 0;
  for (const KeyPress& key : keys) {
    // Each code counts as one read: presses of 1, 2 and 1 codes give 1, 3 and 4. Index 0 is the
    // screen before any key.
    reads += key.codes.size();
    after.push_back(reads);
  }
  return after;
}

bool ShowsScreen(const Emulator& term, const ScriptedScreen& s) {
  if (term.CursorColumn() != s.Column || term.CursorRow() != s.Row) return false;
  for (int r = 1; r <= ScreenRows; ++r)
    for (int c = 1; c <= ScreenColumns; ++c) {
      uint16_t cell = s.Cells[r - 1][c - 1];
      // An unknown cell matches whatever the emulator shows; it is tested first because Glyph
      // looks only at the low byte.
      if (cell != UnknownCell && term.At(c, r) != Glyph(cell)) return false;
    }
  return true;
}

std::string ScreenDifferences(const Emulator& term, const ScriptedScreen& s) {
  char line[96];
  std::snprintf(line, sizeof line, "cursor %d,%d, expected %d,%d\n", term.CursorColumn(),
                term.CursorRow(), s.Column, s.Row);
  // The cursor line is there even when the cursors agree, so the result is not empty for equal
  // screens.
  std::string text = line;
  for (int r = 1; r <= ScreenRows; ++r)
    for (int c = 1; c <= ScreenColumns; ++c) {
      uint16_t cell = s.Cells[r - 1][c - 1];
      if (cell == UnknownCell || term.At(c, r) == Glyph(cell)) continue;
      std::snprintf(line, sizeof line, "cell %d,%d shows U+%04X, expected U+%04X\n", c, r,
                    static_cast<unsigned>(term.At(c, r)), static_cast<unsigned>(Glyph(cell)));
      text += line;
    }
  return text;
}
