// The named input of --apply from the file system.

#include "velloran/cli_source.hpp"

#include <filesystem>
#include <fstream>

bool ReadSourceFile(const std::string& source, std::string* text) {
  std::u8string name(source.begin(), source.end());
  std::ifstream in(std::filesystem::path(name), std::ios::binary);
  if (!in) return false;
  char buffer[65536];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
    text->append(buffer, static_cast<size_t>(in.gcount()));
  return !in.bad();
}
