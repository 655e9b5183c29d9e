// The terminal port in a web page: the page's terminal (xterm.js) behind the object the page
// hands to each run as Module.host. The grid is shown with escape sequences: the VT writer's
// bytes go to the terminal through WriteBytes; keys arrive from the
// terminal's data events into a queue the page keeps. A wait for keys suspends the program
// (Asyncify) until bytes, an end event or the time limit come, so the driver's Esc and
// sequence waits work as on a terminal. Ctrl+C is the end event, as the interrupt key is on
// Unix; the page has no job control and its terminal never changes size. A switch of the
// values column wakes a wait without a key: the hook draws the column, the wait shows it.

#include <emscripten.h>

#include "velloran/port/terminal_port.hpp"
#include "velloran/vt_output.hpp"
#include "web_host.hpp"

namespace {

bool EndTaken = false;
void (*RedrawHook)() = nullptr;

// clang-format off
EM_JS(int, HostRows, (), { return Module.host.rows; });
EM_JS(int, HostTakeInput, (unsigned char* buffer, int capacity), {
  return Module.host.takeInput(HEAPU8.subarray(buffer, buffer + capacity));
});
EM_ASYNC_JS(void, HostWaitInput, (int timeoutMs), {
  await Module.host.waitInput(timeoutMs, false);
});
EM_ASYNC_JS(void, HostWaitEnd, (int timeoutMs), {
  await Module.host.waitInput(timeoutMs, true);
});
EM_JS(int, HostEndCode, (), { return Module.host.endCode; });
EM_JS(void, HostTerminalWrite, (const char* bytes, int count), {
  Module.host.output(HEAPU8.slice(bytes, bytes + count));
});
EM_JS(double, HostNow, (), { return performance.now(); });
EM_JS(bool, HostValues, (), { return Boolean(Module.host.values); });
EM_JS(bool, HostTakeRedraw, (), {
  const asked = Boolean(Module.host.redraw);
  Module.host.redraw = false;
  return asked;
});
// clang-format on

// The page's terminal takes everything at once: the time limit never matters.
int WriteBytes(const char* bytes, int count, int) {
  if (PortEndPending()) return 0;
  HostTerminalWrite(bytes, count);
  return count;
}

void RedrawIfAsked() {
  if (HostTakeRedraw() && RedrawHook != nullptr) RedrawHook();
}

}  // namespace

bool WebValuesWanted() {
  return HostValues();
}

void WebSetRedrawHook(void (*hook)()) {
  RedrawHook = hook;
}

PortTerminalStatus PortTerminalCheck(int* width, int* height, int* error) {
  *width = 80;
  *height = HostRows();
  *error = 0;
  return PortTerminalReady;
}

int PortTerminalTake() {
  EndTaken = false;
  VtStart({WriteBytes, PortEndPending}, 80, HostRows());
  return 0;
}

void PortTerminalGiveBack() {}

void PortTerminalRetake() {}

bool PortTerminalSize(int* width, int* height) {
  *width = 80;
  *height = HostRows();
  return true;
}

// Every run starts on a terminal the page has just reset.
bool PortTerminalCursor(int* column, int* row) {
  *column = 1;
  *row = 1;
  return true;
}

PortReadResult PortTerminalRead(unsigned char* buffer, int capacity, int timeoutMs) {
  if (capacity <= 0 || PortEndPending()) return {0, 0};
  RedrawIfAsked();
  int count = HostTakeInput(buffer, capacity);
  if (count > 0 || timeoutMs == 0) return {count, 0};
  HostWaitInput(timeoutMs);
  if (PortEndPending()) return {0, 0};
  RedrawIfAsked();
  return {HostTakeInput(buffer, capacity), 0};
}

bool PortTerminalWaitEnd(int timeoutMs) {
  if (!PortEndPending() && timeoutMs != 0) HostWaitEnd(timeoutMs);
  return PortEndPending();
}

PortEvent PortTakeEvent() {
  if (!PortEndPending()) return PortNoEvent;
  EndTaken = true;
  return PortEndAsked;
}

bool PortEndPending() {
  return HostEndCode() != 0 && !EndTaken;
}

int PortEndCode() {
  return HostEndCode();
}

void PortSuspend() {}

// Ended by the interrupt key: the page gets the status a Unix shell shows for a death by
// that signal, 128 plus its number.
void PortDieByEnd(int code) {
  WebEndRun(128 + code);
}

int64_t PortNowMs() {
  return static_cast<int64_t>(HostNow());
}
