// The line that reports a run-time error, for the editor's shell and the command line alike.
// It only says the line: whoever calls it decides that the run ends, and ends it.

#include "velloran/runtime_error_line.hpp"

#include <cstdio>

#include "velloran/port/process_port.hpp"

void SayRuntimeError(int code) {
  char reason[128];
  PortErrorText(code, reason, sizeof reason);
  char line[160];
  std::snprintf(line, sizeof line, "Runtime error %d: %s\n", code, reason);
  PortSay(line);
}
