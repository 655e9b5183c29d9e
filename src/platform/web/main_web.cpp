// Entry point in a web page, one run per instance of the program. The page starts it with
// what the run is: "edit" (with "values" for the values column) for the editor, "dump csv",
// "dump json" or "apply SOURCE" for the command line's table routines on the page's bytes.
// The game file's name only names the file in messages; its bytes are the page's.

#include <cstring>
#include <string>

#include "velloran/app.hpp"
#include "velloran/cli.hpp"
#include "velloran/option_values.hpp"
#include "web_host.hpp"

namespace {

bool Is(const char* argument, const char* word) {
  return argument != nullptr && std::strcmp(argument, word) == 0;
}

// The table mode named by the arguments after the game file's name; false for none.
bool TableMode(int argc, char** argv, CommandLine* line) {
  if (argc >= 4 && Is(argv[2], "dump")) {
    line->Mode = CliDump;
    line->Format = Is(argv[3], "json") ? DumpJson : DumpCsv;
    return true;
  }
  if (argc >= 4 && Is(argv[2], "apply")) {
    line->Mode = CliApply;
    line->ApplySources = {argv[3]};
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) WebEndRun(2);
  CommandLine line;
  line.GameFile = argv[1];
  if (TableMode(argc, argv, &line)) WebEndRun(RunTableMode(line));
  ValueColumnShowsValues = argc >= 4 && Is(argv[3], "values");
  WebEndRun(RunVelloran(line.GameFile.c_str()));
}
