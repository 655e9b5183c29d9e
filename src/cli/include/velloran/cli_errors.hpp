// Every problem a run finds in what it is asked, gathered so that a modder sees all of their
// mistakes in one run: bad rows, conflicts, unknown names, each naming its input and line.
#pragma once

#include <string>
#include <vector>

// How many messages a run shows; the rest are counted.
constexpr int ErrorsShown = 100;

struct ErrorList {
  std::vector<std::string> Shown;  // the first ErrorsShown messages, in the order found
  int Count = 0;                   // all that were found
};

void AddError(ErrorList* errors, std::string message);
bool HasErrors(const ErrorList& errors);
// Forgets every message after the first count, as when an input turns out to be no dump at
// all and one message about the whole of it says more than those about its rows.
void KeepFirstErrors(ErrorList* errors, int count);
// The lines to show: each message kept, then "and N more" when some were only counted.
std::vector<std::string> ErrorLines(const ErrorList& errors);
