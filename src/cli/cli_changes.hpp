// Turning wanted values into the byte changes of the open game file: every value is checked
// before any byte is written, and unchanged values are left out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "velloran/cli_errors.hpp"
#include "velloran/cli_input.hpp"
#include "velloran/cli_table.hpp"
#include "velloran/game_file.hpp"
#include "velloran/types.hpp"

struct OptionChange {
  int Section;
  int Option;
  int32_t Offset;
  int Width;
  unsigned char Bytes[RefWidth];     // in file order
  unsigned char OldBytes[RefWidth];  // the bytes the file holds now, in file order
  std::string Old;
  std::string New;
  bool Changed;        // false: the value equals the current one and nothing is written
  bool OutsideDialog;  // the new value is one the edit dialog cannot enter
  std::string Where;   // the input and row that asked for it, for messages
  // A changed reference's texts before and after, as the dump shows them (see ReadChangeTexts).
  std::string OldText;
  std::string NewText;
};

// Checks every row against the table as read from the open file (and the file's size): indexes,
// names, values (any the option's bytes can hold), bytes cells that are not the bytes of their
// row's value, a base (the value the mod changes from) that is neither the file's value nor
// the mod's (unless force), repeated rows with other values (within one input or across
// several), and that a changed value's bytes lie inside the file. Every problem is added to
// errors (naming the row, and for a conflict both rows) and the result is then false; otherwise
// changes holds one entry per distinct option, in input order.
bool PlanChanges(const std::vector<InputRow>& rows, const UnitTableRows& table, int64_t fileSize,
                 bool force, std::vector<OptionChange>* changes, ErrorList* errors);

// The text cells of reference rows that differ from the text the file holds for the value it
// will hold (the new texts as ReadChangeTexts read them): texts are not edited here, so each is
// only said ("texts are not edited here; Tank's name text stays 'X'"), in notes.
void TextCellNotes(const std::vector<InputRow>& rows, const std::vector<OptionChange>& changes,
                   const UnitTableRows& table, std::vector<std::string>* notes);

// How many records' name reference would resolve once the changes are written to the file
// whose table is as read.
GameError ResolvedNameReferencesAfter(const std::vector<OptionChange>& changes,
                                      const UnitTableRows& table, int* resolved);

// Fills in the texts of the changed references: the old one as read, the new one from the
// file at the new reference.
GameError ReadChangeTexts(std::vector<OptionChange>* changes, const UnitTableRows& table);

// The line a change is reported with: "Tank, Cost: 550 -> 999", a reference's texts beside
// its hex digits, and a note when the editor's dialog could not enter the new value; with
// nameInput, the input and row it comes from.
std::string ChangeLine(const OptionChange& change, bool nameInput);
