// The whole run on the terminal.

#include "velloran/app.hpp"
#include "velloran/console.hpp"

int RunVelloran(const char* gameFile) {
  if (!ConsoleStartTerminal()) return 1;
  int code = MainProgram(gameFile);
  ConsoleEnd();
  return code;
}
