// Checking wanted values. A value is taken when the option's bytes can hold it, so whatever
// the dump prints applies back; the dialog's narrower range is only noted.

#include "velloran/cli_changes.hpp"

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "velloran/cli_dump.hpp"
#include "velloran/cli_table.hpp"
#include "velloran/game_file.hpp"
#include "velloran/table_model.hpp"

namespace {

// Where a row comes from in messages: its line or element, after its input's name when there
// are several inputs.
std::string Place(const InputRow& row) {
  return row.Source.empty() ? row.Where : row.Source + " " + row.Where;
}

bool CheckName(const InputRow& row, const std::optional<std::string>& given,
               const std::string& builtin, const char* what, std::string* error) {
  if (!given || NamesMatch(*given, builtin)) return true;
  *error = Place(row) + ": " + what + " '" + *given + "' is not '" + builtin +
           "'; the input was made for another layout";
  return false;
}

// The current rows of the whole table, read once for all the rows of the input.
using TableRows = std::vector<UnitRow>;

std::string Blankless(std::string_view text) {
  std::string kept;
  for (char c : text)
    if (c != ' ' && c != '\t') kept += c;
  return kept;
}

// A bytes cell as hex digits, compared by value, so that a spreadsheet's "5" for 05 matches.
bool SameBytes(const std::string& cell, const UnitRow& current) {
  std::string digits = Blankless(cell);
  if (digits.empty() || digits.size() > 8) return false;
  uint64_t given = 0;
  for (char c : digits) {
    int v = std::isxdigit(static_cast<unsigned char>(c))
                ? (std::isdigit(static_cast<unsigned char>(c))
                       ? c - '0'
                       : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10)
                : -1;
    if (v < 0) return false;
    given = given << 4 | static_cast<uint64_t>(v);
  }
  uint64_t held = 0;
  for (int j = 0; j < current.Width; ++j) held = held << 8 | current.Bytes[j];
  return given == held;
}

std::string TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return std::string(s);
}

// Only the value column is written; an edit of the bytes or text cell of a row whose value is
// unchanged would otherwise be lost in silence.
bool CheckUnappliedCells(const InputRow& row, const UnitRow& current, std::string* error) {
  const char* column = nullptr;
  if (row.Bytes && !SameBytes(*row.Bytes, current)) column = "bytes";
  std::string held = IsReferenceType(current.Type) ? CellGlyphs(current.RefText) : "";
  if (column == nullptr && row.Text && TrimBlanks(*row.Text) != TrimBlanks(held)) column = "text";
  if (column == nullptr) return true;
  *error = Place(row) + ", column '" + column + "': " + SectionName(current.Section) + ", " +
           OptionName(current.Option) +
           " differs from the file, but only the value column is applied; texts are not edited "
           "here";
  return false;
}

bool PlanRow(const InputRow& row, const TableRows& table, int64_t fileSize, OptionChange* change,
             std::string* error) {
  std::string problem;
  int section = FindSection(row.Section, &problem);
  int option = section < 0 ? -1 : FindOption(row.Option, &problem);
  if (section < 0 || option < 0) {
    *error = Place(row) + ": " + problem;
    return false;
  }
  if (!CheckName(row, row.SectionName, SectionName(section), "record name", error) ||
      !CheckName(row, row.OptionName, OptionName(option), "option name", error))
    return false;
  const UnitRow& current = table[static_cast<size_t>(section * UnitOptionCount + option)];
  std::string label = SectionName(section) + ", " + OptionName(option);
  bool reference = IsReferenceType(current.Type);
  if (row.ValueKind == InputRow::JsonNumber && reference) {
    *error = Place(row) + ": " + label + " takes a string of hex digits";
    return false;
  }
  ParsedValue value = ParseOptionValue(current.Type, row.Value);
  if (!value.Ok) {
    *error = Place(row) + ": " + label + ": " + value.Error;
    return false;
  }
  *change = OptionChange{section,        option,    current.Offset,
                         current.Width,  {},        {},
                         current.Value,  "",        !SameValue(current, value),
                         !value.InRange, Place(row)};
  for (int j = 0; j < 4; ++j) change->OldBytes[j] = current.Bytes[j];
  if (!change->Changed) {
    change->New = current.Value;
    change->OutsideDialog = false;
    return CheckUnappliedCells(row, current, error);
  }
  if (current.Offset < 0 || int64_t{current.Offset} + current.Width > fileSize) {
    *error = Place(row) + ": " + label + " lies past the end of the file (offset " +
             std::to_string(current.Offset) + "); the file is never grown";
    return false;
  }
  for (int j = 0; j < 4; ++j) change->Bytes[j] = value.Bytes[j];
  change->New = CanonicalValue(current.Type, value);
  return true;
}

}  // namespace

bool PlanChanges(const std::vector<InputRow>& rows, std::vector<OptionChange>* changes,
                 std::string* error) {
  TableRows table;
  ForEachUnitRow([&](const UnitRow& row) { table.push_back(row); });
  std::vector<int> first(static_cast<size_t>(UnitRecordCount * UnitOptionCount), -1);
  // Asked once here; the write asks again right before each value.
  int64_t fileSize = 0;
  CheckGameFile(GameFileSize(&fileSize));
  for (const InputRow& row : rows) {
    OptionChange change;
    if (!PlanRow(row, table, fileSize, &change, error)) return false;
    size_t slot = static_cast<size_t>(change.Section * UnitOptionCount + change.Option);
    if (first[slot] < 0) {
      first[slot] = static_cast<int>(changes->size());
      changes->push_back(change);
      continue;
    }
    const OptionChange& earlier = (*changes)[static_cast<size_t>(first[slot])];
    if (earlier.New == change.New) continue;
    std::string label = SectionName(change.Section) + ", " + OptionName(change.Option);
    if (row.Source.empty() || earlier.Where.rfind(row.Source + " ", 0) == 0)
      *error = Place(row) + ": " + label + " given again with another value (" + earlier.New +
               ", then " + change.New + ")";
    else
      *error = "conflict: " + label + " is " + earlier.New + " in " + earlier.Where + " but " +
               change.New + " in " + change.Where + "; nothing written";
    return false;
  }
  return true;
}

int ResolvedNameReferencesAfter(const std::vector<OptionChange>& changes) {
  int resolved = 0;
  for (int s = 0; s < UnitRecordCount; ++s) {
    const unsigned char* changed = nullptr;
    for (const OptionChange& change : changes)
      if (change.Changed && change.Section == s && change.Option == NameReferenceOption)
        changed = change.Bytes;
    // A reference the change leaves alone resolves as its row, read with its text, says.
    resolved += changed != nullptr ? ReferenceResolves(changed)
                                   : ReadUnitRow(s, NameReferenceOption).RefResolves;
  }
  return resolved;
}

std::string ChangeLine(const OptionChange& change) {
  std::string line = SectionName(change.Section) + ", " + OptionName(change.Option) + ": ";
  if (!change.Changed) return line + change.Old + ", unchanged (nothing written)";
  line += change.Old + " -> " + change.New;
  if (change.OutsideDialog) line += " (a value the editor's dialog cannot enter)";
  return line;
}
