// The named input of --apply and --changed-from, read through the file port.

#include "cli_source.hpp"

#include <cstdint>
#include <string>

#include "velloran/cli_bounds.hpp"
#include "velloran/port/file_port.hpp"

bool ReadSourceFile(const std::string& source, std::string* text, bool* tooLarge, int* error) {
  int64_t size = -1;
  *error = PortInputOpen(source.c_str(), &size);
  if (*error != 0) return false;
  // A size known beforehand is room made once, so the text is never copied as it grows.
  if (size > static_cast<int64_t>(InputLimit)) {
    PortInputClose();
    *tooLarge = true;
    return true;
  }
  if (size > 0) text->reserve(static_cast<size_t>(size));
  unsigned char buffer[65536];
  for (;;) {
    int got = 0;
    *error = PortInputRead(buffer, sizeof buffer, &got);
    if (*error != 0 || got == 0) break;
    text->append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(got));
    if (text->size() > InputLimit) {
      *tooLarge = true;
      break;
    }
  }
  PortInputClose();
  return *error == 0;
}
