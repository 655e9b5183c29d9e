// Entry point: the command line chooses between the interactive editor and the table modes.

#include "velloran/app.hpp"
#include "velloran/cli.hpp"
#include "velloran/option_values.hpp"
#include "velloran/port/process_port.hpp"

int main(int argc, char** argv) {
  PortArguments(&argc, &argv);
  CommandLine line;
  int code = ParseCommandLine(argc, argv, &line);
  if (code >= 0) return code;
  // A change cut short is put back before any mode, the editor included, uses the file.
  code = RecoverBeforeMode(line);
  if (code >= 0) return code;
  if (line.Mode != CliInteractive) return RunTableMode(line);
  ValueColumnShowsValues = line.Values;
  return RunVelloran(line.GameFile.c_str());
}
