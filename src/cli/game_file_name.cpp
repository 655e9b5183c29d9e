// Finding DUNE2.EXE in the current directory. The game's own system never told the cases of
// file names apart, so an unpacked archive or an emulator folder may hold dune2.exe instead.

#include <algorithm>
#include <string>
#include <vector>

#include "velloran/cli.hpp"
#include "velloran/port/file_port.hpp"

namespace {

constexpr const char* GameFileName = "DUNE2.EXE";

void KeepMatch(const char* match, void* context) {
  static_cast<std::vector<std::string>*>(context)->emplace_back(match);
}

}  // namespace

std::string DefaultGameFile(std::string* ambiguity) {
  ambiguity->clear();
  bool exact = false;
  std::vector<std::string> found;
  // A folder that cannot be listed (in full) leaves the names found so far, or the exact name,
  // whose open then says what is wrong.
  PortFolderFind(GameFileName, &exact, KeepMatch, &found);
  if (exact) return GameFileName;
  if (found.size() == 1) return found[0];
  // Two or more candidates: none is picked, the open of the exact name fails, and the message
  // names them all.
  if (found.size() > 1) {
    std::sort(found.begin(), found.end());
    *ambiguity = std::to_string(found.size()) + " files match " + GameFileName + " here: ";
    for (size_t i = 0; i < found.size(); ++i) *ambiguity += (i > 0 ? ", " : "") + found[i];
    *ambiguity += "; name one";
  }
  return GameFileName;
}
