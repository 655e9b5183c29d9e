// Turning wanted values into the byte changes of the open game file: every value is checked
// before any byte is written, and unchanged values are left out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "velloran/cli_input.hpp"

struct OptionChange {
  int Section;
  int Option;
  int32_t Offset;
  int Width;
  unsigned char Bytes[4];  // in file order
  std::string Old;
  std::string New;
  bool Changed;  // false: the value equals the current one and nothing is written
};

// Checks every row against the open file: indexes, names, values, repeated rows with other
// values, and that a changed value's bytes lie inside the file. False with one message (naming
// the row) at the first problem; otherwise one entry per distinct option, in input order.
bool PlanChanges(const std::vector<InputRow>& rows, std::vector<OptionChange>* changes,
                 std::string* error);

// Writes the changed values, one positioned write each, then forces them to the disk once.
// Returns how many were written.
int WriteChanges(const std::vector<OptionChange>& changes);
