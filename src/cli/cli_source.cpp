// The named input of --apply from the file system.

#include "velloran/cli_source.hpp"

#include <filesystem>
#include <fstream>

#include "velloran/cli_bounds.hpp"

bool ReadSourceFile(const std::string& source, std::string* text, bool* tooLarge) {
  std::u8string name(source.begin(), source.end());
  // A folder opens as a stream on some systems and reads as nothing; it is no input.
  std::error_code ignored;
  if (std::filesystem::is_directory(std::filesystem::path(name), ignored)) return false;
  std::ifstream in(std::filesystem::path(name), std::ios::binary);
  if (!in) return false;
  char buffer[65536];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    text->append(buffer, static_cast<size_t>(in.gcount()));
    if (text->size() > InputLimit) {
      *tooLarge = true;
      return true;
    }
  }
  return !in.bad();
}
