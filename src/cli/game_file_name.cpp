// Finding DUNE2.EXE in the current directory. The game's own system never told the cases of
// file names apart, so an unpacked archive or an emulator folder may hold dune2.exe instead.

#include <filesystem>
#include <string>
#include <system_error>

#include "velloran/cli.hpp"
#include "velloran/cli_table.hpp"

namespace {

constexpr const char* GameFileName = "DUNE2.EXE";

}  // namespace

std::string DefaultGameFile() {
  namespace fs = std::filesystem;
  std::error_code error;
#ifndef _WIN32
  // The exact name needs no listing, and is found in a folder that may not be listed. On
  // Windows the same test is itself case-blind and finds any one of several candidates.
  if (fs::exists(fs::symlink_status(GameFileName, error))) return GameFileName;
#endif
  std::string found;
  int count = 0;
  for (fs::directory_iterator it(".", error), end; !error && it != end; it.increment(error)) {
    // UTF-8 on every system, as the rest of the program's texts.
    std::u8string wide = it->path().filename().u8string();
    std::string name(wide.begin(), wide.end());
    if (name == GameFileName) return GameFileName;
    if (!EqualIgnoringCase(name, GameFileName)) continue;
    found = name;
    ++count;
  }
  // Two or more candidates: none is picked, and the open of the exact name fails as usual.
  return count == 1 ? found : GameFileName;
}
