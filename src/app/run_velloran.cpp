// The whole run on the terminal.

#include "velloran/app.hpp"
#include "velloran/console.hpp"

int RunVelloran(const char* gameFile) {
  if (!ConsoleStartTerminal()) return 1;
  int code = MainProgram(gameFile);
  ConsoleEnd();
  // The terminal may have failed at the last repaint, or in a wait that the main loop did
  // not see (the one after a failed open).
  HaltOnTerminalFailure();
  return code;
}
