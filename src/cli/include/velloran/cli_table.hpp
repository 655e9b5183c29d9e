// The unit table as the command-line modes see it: one row per option of every record, names
// matched as a user types them, and values read, parsed and compared in their byte form. A
// failure of the game file comes back as a GameError; nothing here ends the run.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "velloran/game_file.hpp"
#include "velloran/tables.hpp"
#include "velloran/types.hpp"

// The text without white space at either end.
std::string_view Trim(std::string_view s);
// Two upper-case hexadecimal digits per byte (at most four bytes), separated by separator
// unless it is '\0'.
std::string HexString(const unsigned char* bytes, int count, char separator);

// One option of one record, read from the open game file.
struct UnitRow {
  int Section;
  int Option;
  DataType Type;
  int32_t Offset;
  int Width;
  unsigned char Bytes[RefWidth];  // in file order; a byte past the end of the file reads as 0
  int Present;                    // how many of the Width bytes lie inside the file
  int32_t Number;                 // a numeric type's value
  std::string Value;    // decimal, or the reference's eight hex digits (most significant first)
  std::string RefText;  // the value column's text of a reference, as cell bytes
  bool RefResolves;     // a reference to a non-empty text inside the file
};

// Built-in names without their padding blanks.
const std::string& SectionName(int section);
const std::string& OptionName(int option);
const char* TypeName(DataType type);

// Whether the file ends inside or before the row's value, which then is no value of the file.
inline bool CutShort(const UnitRow& row) {
  return row.Present < row.Width;
}

// Every row, record-major, from one read of the whole table.
GameError ForEachUnitRow(const std::function<void(const UnitRow&)>& visit);
// Every row, record-major, by record and option (see UnitRowAt).
using UnitTableRows = std::vector<UnitRow>;
GameError ReadUnitTable(UnitTableRows* rows);
inline const UnitRow& UnitRowAt(const UnitTableRows& rows, int section, int option) {
  return rows[static_cast<size_t>(section * UnitOptionCount + option)];
}

// Equal without regard to case, padding and punctuation ('Thopter and thopter).
bool NamesMatch(std::string_view a, std::string_view b);

// An index or a name of a record (section) or of an option: the index, or -1 with a message
// that lists the candidates.
int FindSection(std::string_view given, std::string* error);
int FindOption(std::string_view given, std::string* error);

// A value as typed for an option of a data type. Ok is true when the option's bytes can hold
// it under the decoding the dump uses (so whatever a dump prints is taken back), and then
// Bytes (in file order) are set; InRange tells whether the edit dialog would take it too.
// Error says what is wrong when Ok is false.
struct ParsedValue {
  bool Ok = false;
  bool InRange = false;
  int64_t Number = 0;  // a numeric type's value
  unsigned char Bytes[RefWidth] = {};
  std::string Error;
};
// A parsed value as the dump writes it.
std::string CanonicalValue(DataType type, const ParsedValue& value);
// Whether a parsed value equals the option's current value in the row.
bool SameValue(const UnitRow& row, const ParsedValue& value);
ParsedValue ParseOptionValue(DataType type, std::string_view text);
// The range the option's bytes hold, as a text for messages: "0 to 65535".
std::string StoredRangeText(DataType type);
// Whether a reference (its bytes in file order) designates a non-empty text inside the file.
GameError ReferenceResolves(const unsigned char* fileOrder, bool* resolves);
// The value column's text of a reference (its bytes in file order), as cell bytes.
GameError ReferenceText(const unsigned char* fileOrder, std::string* cells);

// How many records' name reference resolves to a non-empty text inside the file; more than
// half must, or the file's table does not look like the unit table.
int ResolvedNameReferences(const UnitTableRows& rows);
constexpr int NameReferenceOption = 1;  // "Name code ref."
constexpr int ResolvedNamesNeeded = UnitRecordCount / 2 + 1;
