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
  std::vector<std::string> ApplySources;  // paths, or "-" for standard input
  bool Force = false;
  bool DryRun = false;      // check and show the changes of --set or --apply, write nothing
  std::string ChangedFrom;  // --dump only the rows that differ from this game file or dump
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

// Puts back a change of the game file that was cut short, before any mode uses the file (see
// RecoverInterruptedChange). Returns -1 to go on, or the exit code.
int RecoverBeforeMode(const CommandLine& line);
