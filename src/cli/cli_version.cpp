// The text of --version: the program's version, then one line for each component compiled
// into the program, with its version and its licence, so that a user can tell what the
// program holds without its notices at hand.

#include <CLI/Version.hpp>
#include <nlohmann/json_fwd.hpp>

#include "cli_help.hpp"

#define VELLORAN_TEXT(x) #x
#define VELLORAN_NUMBER(x) VELLORAN_TEXT(x)
#define VELLORAN_JSON_VERSION                  \
  VELLORAN_NUMBER(NLOHMANN_JSON_VERSION_MAJOR) \
  "." VELLORAN_NUMBER(NLOHMANN_JSON_VERSION_MINOR) "." VELLORAN_NUMBER(NLOHMANN_JSON_VERSION_PATCH)

// A Windows program is linked statically: the compiler's runtime and the mingw-w64 runtime
// are in it.
#if defined(__MINGW32__)
#define VELLORAN_GCC_VERSION \
  VELLORAN_NUMBER(__GNUC__)  \
  "." VELLORAN_NUMBER(__GNUC_MINOR__) "." VELLORAN_NUMBER(__GNUC_PATCHLEVEL__)
#define VELLORAN_RUNTIME_LINES                                  \
  "GCC runtime (libstdc++, libgcc) " VELLORAN_GCC_VERSION       \
  " (GPL-3.0-or-later WITH GCC-exception-3.1)\n"                \
  "mingw-w64 runtime (CRT, winpthreads) " __MINGW64_VERSION_STR \
  " (ZPL-2.1 AND MIT AND BSD-3-Clause)\n"
#else
#define VELLORAN_RUNTIME_LINES ""
#endif

const char* VersionText() {
  return "velloran " VELLORAN_VERSION
         "\n"
         "CLI11 " CLI11_VERSION
         " (BSD-3-Clause)\n"
         "nlohmann-json " VELLORAN_JSON_VERSION " (MIT)\n" VELLORAN_RUNTIME_LINES;
}
