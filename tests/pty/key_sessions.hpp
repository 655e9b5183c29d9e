// The key sessions that the benchmarks replay: a navigation tour over every list key in every
// pane of both tables, and an edit session through the numeric and reference dialogs. Each
// key press is kept both as the console codes of the scripted keyboard and as the bytes a
// terminal sends for it.
#pragma once

#include <string>
#include <vector>

struct KeyPress {
  std::string name;                  // for reports
  std::vector<unsigned char> codes;  // console key codes: 0 and a letter for cursor keys
  std::string terminal;              // what an xterm-like terminal sends
};

using KeySession = std::vector<KeyPress>;

// Every list key (Up, Down, PgUp, PgDn, Home, End) in the table, section and option panes,
// with both tables selected, and Left/Right between the panes. Does not end with Esc.
KeySession NavigationTour();
// Numeric dialogs (saved, too large, too small, canceled, Backspace) and reference dialogs
// (saved, canceled) on the synthetic game file; every save writes the value the file already
// holds after the first run, so repeated runs see the same file. Does not end with Esc.
KeySession EditSession();

// The Esc key that ends a run.
KeyPress QuitKey();

// All console codes of a session, in order.
std::vector<unsigned char> ScriptedCodes(const KeySession& session);
// The number of console key reads a session takes (a cursor key takes two).
int KeyReads(const KeySession& session);
