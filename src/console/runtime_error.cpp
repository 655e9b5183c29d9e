// The end of the run after a failure on the game file or the console.

#include "velloran/runtime_error.hpp"

#include <cstdio>

#include "velloran/console.hpp"
#include "velloran/port/process_port.hpp"

void RuntimeError(int code) {
  ConsoleAbort();
  char reason[128];
  PortErrorText(code, reason, sizeof reason);
  char line[160];
  std::snprintf(line, sizeof line, "Runtime error %d: %s\n", code, reason);
  PortSay(line);
  PortExit(code);
}
