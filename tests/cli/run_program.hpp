// Runs the built program with arguments in a folder, with given standard input, and collects
// its standard output, standard error and exit code.
#pragma once

#include <string>
#include <vector>

struct ProgramRun {
  int Code = -1;   // the exit code, or -1 when the program did not exit normally
  int Signal = 0;  // the signal that ended it, or 0
  std::string Out;
  std::string Err;
};

struct RunOptions {
  std::vector<std::string> Environment;  // entries added to the program's environment
  bool OutputClosed = false;             // standard output a pipe whose reader is gone
  std::string OutputTo;                  // a file standard output goes to instead (/dev/full)
  long MemoryLimitMiB = 0;               // a limit of the address space (0: none)
};

// The program of the build (VELLORAN_BINARY).
ProgramRun RunProgram(const std::string& folder, const std::vector<std::string>& arguments,
                      const std::string& input = "");
ProgramRun RunProgramWith(const std::string& folder, const std::vector<std::string>& arguments,
                          const std::string& input, const RunOptions& options);
// Another program, such as the one of another build.
ProgramRun RunBinary(const std::string& binary, const std::string& folder,
                     const std::vector<std::string>& arguments, const std::string& input = "");
ProgramRun RunBinaryWith(const std::string& binary, const std::string& folder,
                         const std::vector<std::string>& arguments, const std::string& input,
                         const RunOptions& options);
