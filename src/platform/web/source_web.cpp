// The named input of --apply in a web page: the text of the file the user picked, which the
// page hands over under its name (Module.host.source) before the run starts.

#include <emscripten.h>

#include "velloran/cli_bounds.hpp"
#include "velloran/cli_source.hpp"

namespace {

// clang-format off
EM_JS(int, HostSourceSize, (const char* name), {
  const text = Module.host.source(UTF8ToString(name));
  return text ? text.length : -1;
});
EM_JS(void, HostSourceCopy, (const char* name, char* bytes), {
  HEAPU8.set(Module.host.source(UTF8ToString(name)), bytes);
});
// clang-format on

}  // namespace

bool ReadSourceFile(const std::string& name, std::string* text, bool* tooLarge) {
  int size = HostSourceSize(name.c_str());
  if (size < 0) return false;
  if (static_cast<size_t>(size) > InputLimit) {
    *tooLarge = true;
    return true;
  }
  text->resize(static_cast<size_t>(size));
  if (size > 0) HostSourceCopy(name.c_str(), text->data());
  return true;
}
