// The process port in a web page: messages and output go to the page (Module.host), the end
// of the run is reported to it. There are no arguments beyond the entry point's own and no
// standard input.

#include <emscripten.h>

#include <cstring>

#include "velloran/port/process_port.hpp"
#include "web_host.hpp"

namespace {

// clang-format off
EM_JS(void, HostSay, (const char* line), { Module.host.say(UTF8ToString(line)); });
EM_JS(void, HostWriteOutput, (const char* bytes, int count), {
  Module.host.writeOutput(HEAPU8.slice(bytes, bytes + count));
});
EM_JS(void, HostEnded, (int code), { Module.host.ended(code); });
// A wait that never ends: the run stays suspended once the page has been told it is over.
EM_ASYNC_JS(void, HostStayEnded, (), { await new Promise(() => {}); });
// clang-format on

}  // namespace

[[noreturn]] void WebEndRun(int code) {
  HostEnded(code);
  for (;;) HostStayEnded();
}

void PortArguments(int*, char***) {}

int PortReadInput(char*, int, int* got) {
  *got = 0;
  return 0;
}

void PortSay(const char* line) {
  HostSay(line);
}

int PortWriteOutput(const char* bytes, int count) {
  HostWriteOutput(bytes, count);
  return 0;
}

int PortWriteReport(const char* bytes, int count) {
  return PortWriteOutput(bytes, count);
}

void PortErrorText(int code, char* buffer, int size) {
  if (size <= 0) return;
  std::strncpy(buffer, std::strerror(code), static_cast<size_t>(size - 1));
  buffer[size - 1] = '\0';
}

void PortExit(int code) {
  WebEndRun(code);
}

// Nothing ends a table run from outside while it writes: the page only starts it and reads
// its end, so there is nothing to hold.
void PortHoldEndEvents() {}

int PortHeldEndEvent() {
  return 0;
}

void PortEndEventName(int, char* buffer, int size) {
  if (size > 0) std::strncpy(buffer, "Ctrl+C", static_cast<size_t>(size - 1));
  if (size > 0) buffer[size - 1] = '\0';
}

void PortReleaseEndEvents() {}
