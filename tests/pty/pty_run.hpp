// Runs a program in a session on a pseudo-terminal of 80x25 and types keys into it one at a
// time: each key is sent only when the program waits for input again, so that every key gets
// its own refresh, and the bytes the program writes are counted per key.
#pragma once

#include <string>
#include <vector>

struct PtyRun {
  std::string Error;           // empty when the run went as planned
  long StartBytes = 0;         // written before the program first waited for a key
  double FirstScreenMs = 0;    // from the fork to the last of those bytes
  std::vector<long> KeyBytes;  // written after each key, up to the next wait (or the end)
  int ExitStatus = -1;         // exit code, or 128 + signal
  double LastKeyToEndMs = 0;   // from sending the last key to the end of the program
  // CPU time of the command and its children, user and system together (their split is
  // sampled at clock ticks and says little about a short run; their sum is exact).
  double CpuMs = 0;
};

struct PtyOptions {
  std::vector<std::string> Command;  // argv; the first word is looked up in PATH
  std::string Folder;                // the program's current directory
  // When the command is a wrapper (strace), the name of the process to watch for key waits:
  // the wrapper's descendant of that name. Empty: the command's own process.
  std::string Watched;
  // Answer cursor position requests (ESC [ 6 n) as a terminal does, with the cursor where the
  // emulator has it (the top-left cell at the start); false: leave them unanswered, as some
  // terminals do.
  bool AnswerCursorReports = true;
  // Answer primary device attributes requests (ESC [ c), which every terminal does; false: a
  // terminal that answers no request at all.
  bool AnswerAttributes = true;
};

// keys: the bytes of each key press, in order; the last one should end the program.
PtyRun RunInPty(const PtyOptions& options, const std::vector<std::string>& keys);
