// Runs the built program with arguments in a folder, with given standard input, and collects
// its standard output, standard error and exit code.
#pragma once

#include <string>
#include <vector>

struct ProgramRun {
  int Code = -1;  // the exit code, or -1 when the program did not exit normally
  std::string Out;
  std::string Err;
};

// The program of the build (VELLORAN_BINARY).
ProgramRun RunProgram(const std::string& folder, const std::vector<std::string>& arguments,
                      const std::string& input = "");
// Another program, such as the one of another build.
ProgramRun RunBinary(const std::string& binary, const std::string& folder,
                     const std::vector<std::string>& arguments, const std::string& input = "");
