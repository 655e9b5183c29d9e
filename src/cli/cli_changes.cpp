// Checking wanted values. A value is taken when the option's bytes can hold it, so whatever
// the dump prints applies back; the dialog's narrower range is only noted.

#include "cli_changes.hpp"

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "velloran/cli_dump.hpp"
#include "velloran/cli_table.hpp"
#include "velloran/game_file.hpp"
#include "velloran/table_model.hpp"
#include "velloran/text.hpp"

namespace {

// Where a row comes from in messages: its line or element, after its input's name when there
// are several inputs.
std::string Place(const InputRow& row) {
  return row.Source.empty() ? row.Where : row.Source + " " + row.Where;
}

bool CheckName(const InputRow& row, const std::optional<std::string>& given,
               const std::string& builtin, const char* what, ErrorList* errors) {
  if (!given || NamesMatch(*given, builtin)) return true;
  AddError(errors, Place(row) + ": " + what + " '" + *given + "' is not '" + builtin +
                       "'; the input was made for another layout");
  return false;
}

std::string Blankless(std::string_view text) {
  std::string kept;
  for (char c : text)
    if (c != ' ' && c != '\t') kept += c;
  return kept;
}

// A bytes cell as hex digits, compared by value, so that a spreadsheet's "5" for 05 matches;
// bytes in file order.
bool SameBytes(const std::string& cell, const unsigned char* bytes, int width) {
  std::string digits = Blankless(cell);
  if (digits.empty() || digits.size() > 2 * RefWidth) return false;
  uint64_t given = 0;
  for (char c : digits) {
    int v = HexDigitValue(c);
    if (v < 0) return false;
    given = given << 4 | static_cast<uint64_t>(v);
  }
  uint64_t held = 0;
  for (int j = 0; j < width; ++j) held = held << 8 | bytes[j];
  return given == held;
}

std::string TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return std::string(s);
}

// What a reference's text is, for messages: "name" for "Name code ref.", "WSA file" for
// "WSA file code ref.".
std::string TextKind(int option) {
  std::string kind = OptionName(option);
  size_t end = kind.find(" code ref");
  if (end != std::string::npos) kind.erase(end);
  bool word = kind.size() > 1 && std::islower(static_cast<unsigned char>(kind[1]));
  if (word) kind[0] = AsciiLower(kind[0]);
  return kind;
}

// Only the value column is written, so a bytes cell must say the same as its own row's value:
// one that does (however stale against the file) is fine, and so is one left as it was when
// only the value was edited (the file's bytes now, or those of the row's base). Any other is
// an edit that would be lost in silence.
bool CheckBytesCell(const InputRow& row, const UnitRow& current, const ParsedValue& value,
                    const ParsedValue& base, ErrorList* errors) {
  if (!row.Bytes || SameBytes(*row.Bytes, value.Bytes, current.Width) ||
      SameBytes(*row.Bytes, current.Bytes, current.Width) ||
      (base.Ok && SameBytes(*row.Bytes, base.Bytes, current.Width)))
    return true;
  AddError(errors, Place(row) + ", column 'bytes': " + SectionName(current.Section) + ", " +
                       OptionName(current.Option) + ": '" + *row.Bytes +
                       "' is not the bytes of the value " + std::string(Trim(row.Value)) + " (" +
                       HexString(value.Bytes, current.Width, ' ') +
                       "); only the value column is applied, so make the two agree");
  return false;
}

// A row that says what the value was before the mod (its base) is a conflict when the file
// holds neither that nor the mod's value: another change came first.
bool CheckBase(const InputRow& row, const UnitRow& current, const ParsedValue& value,
               const ParsedValue& base, bool force, ErrorList* errors) {
  if (row.Base.empty()) return true;
  std::string label = SectionName(current.Section) + ", " + OptionName(current.Option);
  if (!base.Ok) {
    AddError(errors, Place(row) + ", column 'base': " + label + ": " + base.Error);
    return false;
  }
  if (force || CutShort(current) || SameValue(current, base) || SameValue(current, value))
    return true;
  AddError(errors, Place(row) + ": " + label + " is " + current.Value +
                       " in the file, but the mod changes it from " +
                       CanonicalValue(current.Type, base) + " (--force applies it all the same)");
  return false;
}

// One row's change, or false with each of its problems added to errors.
bool PlanRow(const InputRow& row, const UnitTableRows& table, int64_t fileSize, bool force,
             OptionChange* change, ErrorList* errors) {
  std::string problem;
  int section = FindSection(row.Section, &problem);
  if (section < 0) AddError(errors, Place(row) + ": " + problem);
  int option = FindOption(row.Option, &problem);
  if (option < 0) AddError(errors, Place(row) + ": " + problem);
  if (section < 0 || option < 0) return false;
  bool namesMatch = CheckName(row, row.SectionName, SectionName(section), "record name", errors);
  namesMatch =
      CheckName(row, row.OptionName, OptionName(option), "option name", errors) && namesMatch;
  if (!namesMatch) return false;
  const UnitRow& current = UnitRowAt(table, section, option);
  std::string label = SectionName(section) + ", " + OptionName(option);
  bool reference = IsReferenceType(current.Type);
  if (row.ValueKind == InputRow::JsonNumber && reference) {
    AddError(errors, Place(row) + ": " + label + " takes a string of hex digits");
    return false;
  }
  // A value the file ends inside, given back as the dump shows it (no value): nothing to do.
  if (CutShort(current) && Trim(row.Value).empty()) {
    *change = OptionChange{section, option, current.Offset, current.Width, {}, {}, "",
                           "",      false,  false,          Place(row),    "", ""};
    return true;
  }
  ParsedValue value = ParseOptionValue(current.Type, row.Value);
  if (!value.Ok) {
    AddError(errors, Place(row) + ": " + label + ": " + value.Error);
    return false;
  }
  ParsedValue base;
  if (!row.Base.empty()) base = ParseOptionValue(current.Type, row.Base);
  bool cellsAgree = CheckBytesCell(row, current, value, base, errors);
  if (!CheckBase(row, current, value, base, force, errors) || !cellsAgree) return false;
  *change = OptionChange{section,
                         option,
                         current.Offset,
                         current.Width,
                         {},
                         {},
                         current.Value,
                         "",
                         !SameValue(current, value),
                         !value.InRange,
                         Place(row),
                         "",
                         ""};
  for (int j = 0; j < RefWidth; ++j) change->OldBytes[j] = current.Bytes[j];
  if (!change->Changed) {
    change->New = current.Value;
    change->OutsideDialog = false;
    return true;
  }
  if (current.Offset < 0 || int64_t{current.Offset} + current.Width > fileSize) {
    AddError(errors, Place(row) + ": " + label + " lies past the end of the file (offset " +
                         std::to_string(current.Offset) + "); the file is never grown");
    return false;
  }
  for (int j = 0; j < RefWidth; ++j) change->Bytes[j] = value.Bytes[j];
  change->New = CanonicalValue(current.Type, value);
  return true;
}

// A second row for an option that an earlier row already set to another value: within one
// input a repeat, across two inputs a conflict between mods.
std::string RepeatMessage(const OptionChange& earlier, const OptionChange& change,
                          const InputRow& row) {
  std::string label = SectionName(change.Section) + ", " + OptionName(change.Option);
  if (row.Source.empty() || earlier.Where.rfind(row.Source + " ", 0) == 0)
    return Place(row) + ": " + label + " given again with another value (" + earlier.New +
           ", then " + change.New + ")";
  return "conflict: " + label + " is " + earlier.New + " in " + earlier.Where + " but " +
         change.New + " in " + change.Where + "; nothing written";
}

}  // namespace

bool PlanChanges(const std::vector<InputRow>& rows, const UnitTableRows& table, int64_t fileSize,
                 bool force, std::vector<OptionChange>* changes, ErrorList* errors) {
  std::vector<int> first(static_cast<size_t>(UnitRecordCount * UnitOptionCount), -1);
  int before = errors->Count;
  for (const InputRow& row : rows) {
    OptionChange change;
    if (!PlanRow(row, table, fileSize, force, &change, errors)) continue;
    size_t slot = static_cast<size_t>(change.Section * UnitOptionCount + change.Option);
    if (first[slot] < 0) {
      first[slot] = static_cast<int>(changes->size());
      changes->push_back(change);
      continue;
    }
    const OptionChange& earlier = (*changes)[static_cast<size_t>(first[slot])];
    if (earlier.New != change.New) AddError(errors, RepeatMessage(earlier, change, row));
  }
  return errors->Count == before;
}

void TextCellNotes(const std::vector<InputRow>& rows, const std::vector<OptionChange>& changes,
                   const UnitTableRows& table, std::vector<std::string>* notes) {
  // The changed references' texts by record and option, as ReadChangeTexts read them.
  std::vector<const std::string*> changedText(table.size(), nullptr);
  for (const OptionChange& change : changes)
    if (change.Changed)
      changedText[static_cast<size_t>(change.Section * UnitOptionCount + change.Option)] =
          &change.NewText;
  for (const InputRow& row : rows) {
    std::string problem;
    int section = row.Text ? FindSection(row.Section, &problem) : -1;
    int option = section < 0 ? -1 : FindOption(row.Option, &problem);
    if (option < 0 || !IsReferenceType(UnitOptions[option].Type)) continue;
    const std::string* changed =
        changedText[static_cast<size_t>(section * UnitOptionCount + option)];
    std::string held =
        changed != nullptr ? *changed : CellGlyphs(UnitRowAt(table, section, option).RefText);
    if (TrimBlanks(*row.Text) == TrimBlanks(held)) continue;
    notes->push_back(Place(row) + ": texts are not edited here; " + SectionName(section) + "'s " +
                     TextKind(option) + " text stays '" + TrimBlanks(held) + "'");
  }
}

GameError ResolvedNameReferencesAfter(const std::vector<OptionChange>& changes,
                                      const UnitTableRows& table, int* resolved) {
  *resolved = 0;
  for (int s = 0; s < UnitRecordCount; ++s) {
    const unsigned char* changed = nullptr;
    for (const OptionChange& change : changes)
      if (change.Changed && change.Section == s && change.Option == NameReferenceOption)
        changed = change.Bytes;
    // A reference the change leaves alone resolves as its row, read with its text, says.
    bool resolves = UnitRowAt(table, s, NameReferenceOption).RefResolves;
    if (changed != nullptr) {
      GameError error = ReferenceResolves(changed, &resolves);
      if (Failed(error)) return error;
    }
    *resolved += resolves;
  }
  return NoGameError;
}

GameError ReadChangeTexts(std::vector<OptionChange>* changes, const UnitTableRows& table) {
  for (OptionChange& change : *changes) {
    if (!change.Changed || !IsReferenceType(UnitOptions[change.Option].Type)) continue;
    change.OldText = CellGlyphs(UnitRowAt(table, change.Section, change.Option).RefText);
    std::string cells;
    GameError error = ReferenceText(change.Bytes, &cells);
    if (Failed(error)) return error;
    change.NewText = CellGlyphs(cells);
  }
  return NoGameError;
}

std::string ChangeLine(const OptionChange& change, bool nameInput) {
  std::string line = SectionName(change.Section) + ", " + OptionName(change.Option) + ": ";
  if (!change.Changed) return line + change.Old + ", unchanged (nothing written)";
  line += change.Old + " -> " + change.New;
  if (IsReferenceType(UnitOptions[change.Option].Type))
    line += " (\"" + change.OldText + "\" -> \"" + change.NewText + "\")";
  if (change.OutsideDialog) line += " (a value the editor's dialog cannot enter)";
  if (nameInput) line += " from " + change.Where;
  return line;
}
