// The named input of a command-line mode in a web page: the bytes of the file the user
// picked, which the page hands over under its name (Module.host.source) before the run starts.

#include <emscripten.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "velloran/port/file_port.hpp"

namespace {

// clang-format off
EM_JS(double, HostSourceSize, (const char* name), {
  const bytes = Module.host.source(UTF8ToString(name));
  return bytes ? bytes.length : -1;
});
EM_JS(int, HostSourceRead, (const char* name, double position, unsigned char* into, int count), {
  const bytes = Module.host.source(UTF8ToString(name));
  const part = bytes.subarray(position, Math.min(bytes.length, position + count));
  HEAPU8.set(part, into);
  return part.length;
});
// clang-format on

char InputName[4096];
double InputAt = -1;

}  // namespace

int PortInputOpen(const char* name, int64_t* size) {
  *size = -1;
  if (std::strlen(name) >= sizeof InputName) return ENAMETOOLONG;
  double bytes = HostSourceSize(name);
  if (bytes < 0) return ENOENT;
  std::strcpy(InputName, name);
  InputAt = 0;
  *size = static_cast<int64_t>(bytes);
  return 0;
}

int PortInputRead(unsigned char* bytes, int count, int* got) {
  *got = InputAt < 0 ? 0 : HostSourceRead(InputName, InputAt, bytes, count);
  InputAt += *got;
  return InputAt < 0 ? EBADF : 0;
}

void PortInputClose() {
  InputAt = -1;
}
