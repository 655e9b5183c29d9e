// The gathered problems of one run, bounded so that a hostile input cannot flood the terminal
// or the memory with messages.

#include "velloran/cli_errors.hpp"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

void AddError(ErrorList* errors, std::string message) {
  if (errors->Count < ErrorsShown) errors->Shown.push_back(std::move(message));
  ++errors->Count;
}

bool HasErrors(const ErrorList& errors) {
  return errors.Count > 0;
}

void KeepFirstErrors(ErrorList* errors, int count) {
  if (count >= errors->Count) return;
  if (static_cast<int>(errors->Shown.size()) > count)
    errors->Shown.resize(static_cast<size_t>(count));
  errors->Count = count;
}

std::vector<std::string> ErrorLines(const ErrorList& errors) {
  std::vector<std::string> lines = errors.Shown;
  int more = errors.Count - static_cast<int>(errors.Shown.size());
  if (more > 0) lines.push_back("and " + std::to_string(more) + " more");
  return lines;
}
