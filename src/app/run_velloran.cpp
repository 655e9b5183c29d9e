// The whole run on the terminal.

#include "velloran/app.hpp"
#include "velloran/console.hpp"

int RunVelloran() {
  if (!ConsoleStartTerminal()) return 1;
  int code = MainProgram();
  ConsoleEnd();
  return code;
}
