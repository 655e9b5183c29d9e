// The command line: the interactive editor on a game file, or the table modes that need no
// terminal (dump, set, apply).
#pragma once

#include <string>
#include <vector>

#include "velloran/cli_dump.hpp"
#include "velloran/port/file_port.hpp"

enum CliMode { CliInteractive, CliDump, CliSet, CliApply };

// The exit statuses of the table modes, one meaning each; an error number is said in the
// message, never given as the status.
enum CliStatus {
  StatusDone = 0,
  StatusCannotUse = 1,    // the game file cannot be opened or used as it is
  StatusInputError = 2,   // a usage or input error; nothing was written
  StatusSystemError = 3,  // a call of the system failed; a change was undone, or is as said
  StatusReportLost = 4,   // the change was committed, but its report could not be written
};

struct SetRequest {
  std::string Section;
  std::string Option;
  std::string Value;
};

struct CommandLine {
  CliMode Mode = CliInteractive;
  std::string GameFile;  // as given, or the DUNE2.EXE found in the current directory
  // When none is given and several names match DUNE2.EXE without regard to case, what to say
  // when it cannot be opened: "2 files match DUNE2.EXE here: Dune2.Exe, dune2.exe; name one".
  std::string GameFileAmbiguity;
  bool Values = false;
  DumpFormat Format = DumpCsv;
  std::vector<SetRequest> Sets;
  std::vector<std::string> ApplySources;  // paths, or "-" for standard input
  bool Force = false;
  bool DryRun = false;      // check and show the changes of --set or --apply, write nothing
  std::string ChangedFrom;  // --dump only the rows that differ from this game file or dump
};

// Parses the arguments. Returns -1 when the program is to run as the command line says, or
// the exit status after help or the version (StatusDone) or a usage error (StatusInputError,
// message on standard error).
int ParseCommandLine(int argc, char** argv, CommandLine* line);

// The game file used when none is given: DUNE2.EXE in the current directory or, when no file
// has exactly that name, the only one whose name equals it without regard to case. When
// several do, ambiguity names them (else it is empty).
std::string DefaultGameFile(std::string* ambiguity);

// Why the game file could not be opened, in the words every mode uses: "cannot open
// "DUNE2.EXE": no such file", or the names that match it.
std::string OpenFailureText(const CommandLine& line, PortOpenStatus status, PortFileAccess access);

// Runs a table mode (dump, set, apply); returns its CliStatus.
int RunTableMode(const CommandLine& line);

// Before the editor uses the file, puts back a change of it that was cut short (see
// RecoverInterruptedChange); the table modes do so themselves once they hold the file.
// Returns -1 to go on, or the exit code.
int RecoverBeforeMode(const CommandLine& line);
