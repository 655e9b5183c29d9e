// Shared steps of the output and system-call measurements: the sessions measured, a run of a
// session on the scripted console with its accounting, and the real program in a pty.
#pragma once

#include <string>
#include <vector>

#include "key_sessions.hpp"
#include "pty_run.hpp"
#include "render_accounting.hpp"

struct NamedSession {
  std::string Name;
  KeySession Keys;  // ends with Esc
};

// The navigation tour and the edit session, each followed by Esc.
std::vector<NamedSession> MeasuredSessions();

// Per key press (cursor keys count once) of a scripted run of the session.
struct ScriptedFigures {
  RefreshCost Start;              // up to the first key read
  std::vector<RefreshCost> Keys;  // one per key press, summed over its key reads
};
ScriptedFigures RunScripted(const KeySession& keys);

// The terminal bytes of each key press.
std::vector<std::string> TerminalKeys(const KeySession& keys);

double Median(std::vector<double> values);

// The absolute path of the binary; exits with a message when it cannot be run.
std::string RequireExecutable(const std::string& path);
