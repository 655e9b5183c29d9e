// The command line: the interactive editor on a game file, or the table modes that need no
// terminal (dump, set, apply).
#pragma once

#include <string>
#include <vector>

#include "velloran/cli_dump.hpp"

enum CliMode { CliInteractive, CliDump, CliSet, CliApply };

struct SetRequest {
  std::string Section;
  std::string Option;
  std::string Value;
};

struct CommandLine {
  CliMode Mode = CliInteractive;
  std::string GameFile;  // as given, or the DUNE2.EXE found in the current directory
  bool Values = false;
  DumpFormat Format = DumpCsv;
  std::vector<SetRequest> Sets;
  std::string ApplySource;  // a path, or "-" for standard input
  bool Force = false;
};

// Parses the arguments. Returns -1 when the program is to run as the command line says, or
// the exit code after help (0), the version (0) or a usage error (2, message on standard
// error).
int ParseCommandLine(int argc, char** argv, CommandLine* line);

// The game file used when none is given: DUNE2.EXE in the current directory or, when no file
// has exactly that name, the only one whose name equals it without regard to case.
std::string DefaultGameFile();

// Runs a table mode (dump, set, apply); returns the exit code.
int RunTableMode(const CommandLine& line);
