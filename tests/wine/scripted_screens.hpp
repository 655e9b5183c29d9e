// The screens of a scripted run of a key session, to compare the Windows program's terminal
// with: the program's logic on the in-memory console, as the Unix program runs it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "emulator.hpp"
#include "key_sessions.hpp"
#include "velloran/console.hpp"

struct ScriptedScreen {
  uint16_t Cells[ScreenRows][ScreenColumns];
  int Column;
  int Row;
};

struct ScriptedRun {
  std::vector<ScriptedScreen> Screens;  // at every key read, the first before any key
  std::vector<unsigned char> File;      // the game file at the end
};

// Runs the keys on the scripted console in a folder of its own with the synthetic game file.
ScriptedRun RunScriptedSession(const KeySession& keys);
// The index into Screens of the key read that follows key press k.
std::vector<size_t> ScreenAfterEachKey(const KeySession& keys);
// Whether the emulator shows the screen: every known cell and the cursor.
bool ShowsScreen(const Emulator& term, const ScriptedScreen& screen);
// Where the emulator's screen differs from it, for a failure message.
std::string ScreenDifferences(const Emulator& term, const ScriptedScreen& screen);
