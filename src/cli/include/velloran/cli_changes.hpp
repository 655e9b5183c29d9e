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
  unsigned char Bytes[4];     // in file order
  unsigned char OldBytes[4];  // the bytes the file holds now, in file order
  std::string Old;
  std::string New;
  bool Changed;        // false: the value equals the current one and nothing is written
  bool OutsideDialog;  // the new value is one the edit dialog cannot enter
  std::string Where;   // the input and row that asked for it, for messages
};

// Checks every row against the open file: indexes, names, values (any the option's bytes can
// hold), bytes and text cells that differ from the file's where the value does not, repeated
// rows with other values (within one input or across several), and that a changed value's
// bytes lie inside the file. False with one message (naming the row, and for a conflict both
// rows) at the first problem; otherwise one entry per distinct option, in input order.
bool PlanChanges(const std::vector<InputRow>& rows, std::vector<OptionChange>* changes,
                 std::string* error);

// How many records' name reference would resolve once the changes are written.
int ResolvedNameReferencesAfter(const std::vector<OptionChange>& changes);

// The line a change is reported with: "Tank, Cost: 550 -> 999", and a note when the editor's
// dialog could not enter the new value.
std::string ChangeLine(const OptionChange& change);
