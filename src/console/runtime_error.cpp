// The end of the run after a failure on the game file or the console.

#include "velloran/runtime_error.hpp"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "velloran/console.hpp"

void RuntimeError(int code) {
  ConsoleAbort();
  // A closed reader of standard error must not turn the report into a death by SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  char line[160];
  int n = std::snprintf(line, sizeof line, "Runtime error %d: %s\n", code, std::strerror(code));
  if (n > 0) {
    ssize_t ignored = write(STDERR_FILENO, line, static_cast<size_t>(n));
    (void)ignored;
  }
  _exit(code);
}
