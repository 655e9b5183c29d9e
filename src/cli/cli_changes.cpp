// Checking and writing wanted values. A value outside the edit dialog's range is accepted
// only where it equals the current one, so a dump applies cleanly to its own file.

#include "velloran/cli_changes.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include "velloran/cli_table.hpp"
#include "velloran/game_file.hpp"
#include "velloran/table_model.hpp"

namespace {

bool CheckName(const InputRow& row, const std::optional<std::string>& given,
               const std::string& builtin, const char* what, std::string* error) {
  if (!given || NamesMatch(*given, builtin)) return true;
  *error = row.Where + ": " + what + " '" + *given + "' is not '" + builtin +
           "'; the input was made for another layout";
  return false;
}

// The current rows of the whole table, read once for all the rows of the input.
using TableRows = std::vector<UnitRow>;

bool PlanRow(const InputRow& row, const TableRows& table, OptionChange* change,
             std::string* error) {
  std::string problem;
  int section = FindSection(row.Section, &problem);
  int option = section < 0 ? -1 : FindOption(row.Option, &problem);
  if (section < 0 || option < 0) {
    *error = row.Where + ": " + problem;
    return false;
  }
  if (!CheckName(row, row.SectionName, SectionName(section), "record name", error) ||
      !CheckName(row, row.OptionName, OptionName(option), "option name", error))
    return false;
  const UnitRow& current = table[static_cast<size_t>(section * UnitOptionCount + option)];
  std::string label = SectionName(section) + ", " + OptionName(option);
  bool reference = IsReferenceType(current.Type);
  if ((row.ValueKind == InputRow::JsonNumber && reference) ||
      (row.ValueKind == InputRow::JsonString && !reference)) {
    *error = row.Where + ": " + label + " takes " +
             (reference ? "a string of eight hex digits" : "a number");
    return false;
  }
  ParsedValue value = ParseOptionValue(current.Type, row.Value);
  if (!value.Ok) {
    *error = row.Where + ": " + label + ": " + value.Error;
    return false;
  }
  *change = OptionChange{section,
                         option,
                         current.Offset,
                         current.Width,
                         {},
                         current.Value,
                         "",
                         !SameValue(current, value)};
  if (!change->Changed) {
    change->New = current.Value;
    return true;
  }
  if (!value.InRange) {
    *error = row.Where + ": " + label + ": " + value.Error;
    return false;
  }
  int64_t size = 0;
  CheckGameFile(GameFileSize(&size));
  if (current.Offset < 0 || int64_t{current.Offset} + current.Width > size) {
    *error = row.Where + ": " + label + " lies past the end of the file (offset " +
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
  for (const InputRow& row : rows) {
    OptionChange change;
    if (!PlanRow(row, table, &change, error)) return false;
    bool repeated = false;
    for (const OptionChange& earlier : *changes) {
      if (earlier.Section != change.Section || earlier.Option != change.Option) continue;
      repeated = true;
      if (earlier.New != change.New) {
        *error = row.Where + ": " + SectionName(change.Section) + ", " + OptionName(change.Option) +
                 " given again with another value (" + earlier.New + ", then " + change.New + ")";
        return false;
      }
    }
    if (!repeated) changes->push_back(change);
  }
  return true;
}

int WriteChanges(const std::vector<OptionChange>& changes) {
  int written = 0;
  for (const OptionChange& change : changes) {
    if (!change.Changed) continue;
    CheckGameFile(WriteBytes(change.Offset, change.Bytes, change.Width));
    ++written;
  }
  if (written > 0) CheckGameFile(SyncGameFile());
  return written;
}
