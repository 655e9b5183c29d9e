// Writes the synthetic game file: make-demo-file PATH. It never writes over a file, so a real
// game file cannot be lost to it, and never takes an option for a file name.

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "synthetic_game.hpp"

namespace {

constexpr const char* Usage = R"(Usage: make-demo-file PATH
Write the synthetic demo game file (the unit table with made-up values and texts)
to PATH, which must not exist yet.

  -h, --help     show this help and exit
  -V, --version  show the version and exit
)";

int UsageError(const std::string& problem) {
  std::fprintf(stderr, "make-demo-file: %s\nTry 'make-demo-file --help'.\n", problem.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"", "make-demo-file"};
  app.set_help_flag();
  app.allow_windows_style_options(false);
  app.allow_extras();
  bool help = false;
  bool version = false;
  std::string path;
  app.add_flag("-h,--help", help);
  app.add_flag("-V,--version", version);
  app.add_option("path", path);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return UsageError(e.what());
  }
  for (const std::string& extra : app.remaining()) {
    if (extra == "--") continue;
    if (extra.size() > 1 && extra[0] == '-')
      return UsageError("unrecognized option '" + extra + "'");
    return UsageError("extra operand '" + extra + "'");
  }
  if (help) {
    std::fputs(Usage, stdout);
    return 0;
  }
  if (version) {
    std::puts("make-demo-file " VELLORAN_VERSION);
    return 0;
  }
  if (path.empty()) return UsageError("no PATH given");
  // Even after "--": a name that reads as an option is more likely a slip than a wish.
  if (path[0] == '-') return UsageError("'" + path + "' looks like an option; write ./" + path);
  std::error_code error;
  if (std::filesystem::exists(std::filesystem::symlink_status(path, error))) {
    std::fprintf(stderr, "make-demo-file: %s exists; nothing written\n", path.c_str());
    return 1;
  }
  if (!WriteFileBytes(path, MakeSyntheticGame())) {
    std::perror(path.c_str());
    return 1;
  }
  return 0;
}
