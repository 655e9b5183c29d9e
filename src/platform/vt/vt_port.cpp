// The output half of the terminal port for every backend whose terminal acts on escape
// sequences (POSIX terminals, the web page's terminal, the tests' fake port): the grid goes
// out through the VT writer over the backend's own byte writer. A backend that shows cells by
// other means (a Windows console without escape sequences) implements these itself.

#include "velloran/port/terminal_port.hpp"
#include "velloran/vt_output.hpp"

int PortTerminalShow(CellGrid& grid, const PortShow& how) {
  return VtShow(grid, how);
}

void PortTerminalLeave(PortLeave where, int timeoutMs) {
  VtLeave(where, timeoutMs);
}

int PortTerminalAskCursor() {
  return VtAskCursor();
}

int PortTerminalPlace(int column, int row) {
  return VtPlace(column, row);
}
