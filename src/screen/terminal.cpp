// Placeholder terminal driver, to be replaced by the real one.
#include "terminal.hpp"

#include <unistd.h>

#include <cstdio>

bool TerminalStart() {
  std::fprintf(stderr, "velloran: terminal driver not built yet\n");
  return false;
}
void TerminalFlush() {}
int TerminalReadKey() {
  return 27;
}
bool TerminalKeyReady() {
  return true;
}
void TerminalWaitReady() {}
void TerminalEnd() {}
void TerminalAbort() {}
