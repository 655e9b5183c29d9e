// The end of the editor's run after a failure on the game file or the terminal. The layers
// below hand their failures up; only the shell and the command line end the run.

#include "velloran/runtime_error.hpp"

#include <cstdio>

#include "velloran/console.hpp"
#include "velloran/port/process_port.hpp"

namespace {

// Says "Runtime error N: <the system's text for N>" on standard error.
void SayRuntimeError(int code) {
  char reason[128];
  PortErrorText(code, reason, sizeof reason);
  char line[160];
  std::snprintf(line, sizeof line, "Runtime error %d: %s\n", code, reason);
  PortSay(line);
}

}  // namespace

void RuntimeError(int code) {
  ConsoleAbort();
  SayRuntimeError(code);
  PortExit(code);
}
