// The end of the editor's run after a failure on the game file or the terminal. The layers
// below hand their failures up; only the shell and the command line end the run.

#include "velloran/runtime_error.hpp"

#include "velloran/console.hpp"
#include "velloran/port/process_port.hpp"
#include "velloran/runtime_error_line.hpp"

void RuntimeError(int code) {
  ConsoleAbort();
  SayRuntimeError(code);
  PortExit(code);
}
