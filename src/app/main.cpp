// Entry point: the command line chooses between the interactive editor and the table modes.

#include <string>

#include "velloran/app.hpp"
#include "velloran/cli.hpp"
#include "velloran/cli_bounds.hpp"
#include "velloran/game_file.hpp"
#include "velloran/port/process_port.hpp"
#include "velloran/state.hpp"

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
  code = RunVelloran(line.GameFile.c_str());
  // The editor's screen said only "Error opening"; with the terminal given back, standard
  // error says why, as the table modes would.
  PortOpenStatus status = LastOpenStatus();
  if (status != PortOpenDone)
    PortSay(("velloran: " + Visible(OpenFailureText(line, status, PortFileEdit)) + "\n").c_str());
  return code;
}
