// Rows of the unit table, read through the table model that the editor's panes use, so that
// offsets, values and reference texts follow the editor's rules.

#include "velloran/cli_table.hpp"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "velloran/game_file.hpp"
#include "velloran/table_model.hpp"
#include "velloran/tables.hpp"
#include "velloran/text.hpp"

namespace {

// A name reduced to its lower-case letters and digits, so that case, padding and punctuation
// do not count: "thopter" is 'Thopter, "sidebar command 1" is Sidebar command #1.
std::string NameKey(std::string_view name) {
  // The result can be empty, for a name of punctuation alone, and callers have to handle that case
  // themselves. "Sidebar command #1" becomes "sidebarcommand1".
  std::string key;
  for (char c : name)
    if (std::isalnum(static_cast<unsigned char>(c))) key += AsciiLower(c);
  return key;
}

// Equal without regard to case (of ASCII letters).
bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  // The sizes are compared first because SameIgnoringCase takes a single count for both texts, and
  // a string_view need not end in a NUL.
  return a.size() == b.size() && SameIgnoringCase(a.data(), b.data(), static_cast<int>(a.size()));
}

bool StartsWithName(std::string_view name, std::string_view prefix) {
  std::string key = NameKey(name);
  std::string start = NameKey(prefix);
  // An empty key would be a prefix of every name, so a text such as "#" is made to match none.
  return !start.empty() && key.compare(0, start.size(), start) == 0;
}

// An index from 0 to last, a name equal to one entry, or a prefix of exactly one name.
int FindName(std::string_view given, int last, const std::string& (*nameAt)(int), const char* what,
             std::string* error) {
  std::string_view text = Trim(given);
  // A leading digit settles that an index is meant: "3x" or an index beyond last fails here and is
  // never looked up as a name.
  if (!text.empty() && std::isdigit(static_cast<unsigned char>(text[0]))) {
    int index = -1;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), index);
    // Comparing end with the end of the text refuses trailing characters; from_chars alone would
    // accept "3x" as 3.
    if (ec == std::errc() && end == text.data() + text.size() && index >= 0 && index <= last)
      return index;
    *error = "no " + std::string(what) + " " + std::string(text) + " (indexes 0 to " +
             std::to_string(last) + ")";
    return -1;
  }
  std::string candidates;
  int found = -1;
  int matches = 0;
  // An empty text skips the loop, so it ends as no match and the message lists every name.
  for (int i = 0; i <= last && !text.empty(); ++i) {
    // A full match wins at once, even after prefix matches were counted, so a name that is also
    // the start of another name can still be chosen. Of several equal names the first is taken.
    if (NamesMatch(nameAt(i), text)) return i;
    if (StartsWithName(nameAt(i), text)) {
      found = i;
      ++matches;
      if (matches > 1) candidates += ", ";
      candidates += nameAt(i);
    }
  }
  if (matches == 1) return found;
  if (matches == 0) {
    // With no match candidates is still empty, so it can be filled with the whole list here.
    for (int i = 0; i <= last; ++i) {
      if (i > 0) candidates += ", ";
      candidates += nameAt(i);
    }
    *error = "no " + std::string(what) + " named '" + std::string(text) + "'; " + what +
             "s: " + candidates;
  } else {
    *error = std::string(what) + " '" + std::string(text) + "' is ambiguous: " + candidates;
  }
  return -1;
}

// The text between single quotes, for messages.
std::string Quoted(std::string_view text) {
  std::string quoted = "'";
  quoted.append(text);
  quoted += '\'';
  return quoted;
}

std::string NoReference(std::string_view text) {
  return Quoted(text) +
         " is no reference (up to eight hex digits, such as 32EFA6C8, 32 EF A6 C8 or 0x0)";
}

// Eight hex digits, most significant first, with a blank allowed between pairs; or one to
// eight digits with or without 0x, taken with leading zeros, as a spreadsheet saves a cell.
ParsedValue ParseReference(std::string_view text) {
  ParsedValue parsed;
  std::string_view digits = text;
  // A bare "0x" is too short to count as prefixed, so its x is then refused as no hex digit.
  bool prefixed = digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
  if (prefixed) digits.remove_prefix(2);
  std::string hex;
  for (size_t i = 0; i < digits.size(); ++i) {
    char c = digits[i];
    // One blank passes only after a whole pair and before a further character. In "32 EF A6 C8"
    // the blanks come at 2, 4 and 6 digits; in "3 2EFA6C8" the blank comes at 1 and is refused, as
    // are doubled blanks and any blank after 0x.
    bool betweenPairs = !prefixed && c == ' ' && hex.size() % 2 == 0 && !hex.empty() &&
                        hex.size() < 2 * RefWidth && i + 1 < digits.size() && digits[i + 1] != ' ';
    if (betweenPairs) continue;
    // The second test refuses a digit beyond the full width, so hex never grows past 2 * RefWidth
    // and the padding count below cannot wrap around.
    if (HexDigitValue(c) < 0 || hex.size() == 2 * RefWidth) {
      parsed.Error = NoReference(text);
      return parsed;
    }
    hex += c;
  }
  bool spaced = digits.find(' ') != std::string_view::npos;
  // Padding applies only to digits written without blanks: "32EF" is taken as 000032EF, while "32
  // EF" is refused as incomplete.
  if (hex.empty() || (spaced && hex.size() != 2 * RefWidth)) {
    parsed.Error = NoReference(text);
    return parsed;
  }
  hex.insert(0, 2 * RefWidth - hex.size(), '0');
  unsigned char display[RefWidth];
  for (int i = 0; i < RefWidth; ++i) {
    int high = HexDigitValue(hex[static_cast<size_t>(2 * i)]);
    int low = HexDigitValue(hex[static_cast<size_t>(2 * i + 1)]);
    display[i] = static_cast<unsigned char>(high << 4 | low);
  }
  // The digits were read in display order, but Bytes is kept in file order, which is what
  // SameValue compares with a row's bytes.
  FlipRefByteOrder(display, parsed.Bytes);
  // Any well-formed reference counts as in range; whether it leads to a text is a separate
  // question, answered by ReferenceResolves.
  parsed.Ok = parsed.InRange = true;
  return parsed;
}

// A number the option's bytes can hold is taken; InRange tells whether the edit dialog would
// take it too.
ParsedValue ParseNumber(DataType type, std::string_view text) {
  ParsedValue parsed;
  const char* last = text.data() + text.size();
  // from_chars skips no white space and stops at the first character that does not fit, so the
  // text must come trimmed and end must be checked too. For digits too large for Number it still
  // moves end past all of them, which tells an overlong number from one with letters behind it.
  auto [end, ec] = std::from_chars(text.data(), last, parsed.Number);
  // Digits beyond what any option holds are a number out of range, not a text.
  if (ec == std::errc::result_out_of_range && end == last) {
    parsed.Error = std::string(text) + " is out of range (" + StoredRangeText(type) + ")";
    return parsed;
  }
  if (text.empty() || ec != std::errc() || end != last) {
    parsed.Error = Quoted(text) + " is no number (" + StoredRangeText(type) + ")";
    return parsed;
  }
  const DataTypeFacts& facts = DataTypes[type];
  // Two ranges apply: outside the stored one the value is refused, while between the stored and
  // the narrower dialog range it comes back with Ok set and InRange false, leaving the decision to
  // the caller.
  if (parsed.Number < facts.StoredMin || parsed.Number > facts.StoredMax) {
    parsed.Error = std::string(text) + " is out of range (" + StoredRangeText(type) + ")";
    return parsed;
  }
  parsed.Ok = true;
  parsed.InRange = parsed.Number >= facts.Min && parsed.Number <= facts.Max;
  EncodeOptionValue(type, static_cast<int32_t>(parsed.Number), parsed.Bytes);
  return parsed;
}

// A row from the option's bytes in file order, of which present lie inside the file; a
// reference's text is read from the file.
GameError RowFromBytes(int section, int option, const unsigned char* bytes, int present,
                       UnitRow* row) {
  *row = UnitRow{};
  row->Section = section;
  row->Option = option;
  row->Type = UnitOptions[option].Type;
  row->Offset = OptionFileOffset(UnitLayout, section, option);
  row->Width = DataTypeSize(row->Type);
  // Present is held between 0 and the width; a value below the width marks a row that the file
  // ends inside.
  row->Present = present < 0 ? 0 : present < row->Width ? present : row->Width;
  // The copy does not stop at Present, so the caller's buffer must cover the option's width even
  // where the file ends earlier.
  for (int j = 0; j < row->Width && j < RefWidth; ++j) row->Bytes[j] = bytes[j];
  if (IsReferenceType(row->Type)) {
    unsigned char ref[RefWidth];
    FlipRefByteOrder(row->Bytes, ref);
    char text[ValueTextMax + 1];
    // A failed read returns with the row only partly filled: its bytes are set, its Value is not.
    GameError error = ReadRefTextOf(ref, text, &row->RefResolves);
    if (Failed(error)) return error;
    row->RefText = text;
    // This is the form CanonicalValue gives too, so values from a game file and from a dump can be
    // compared as text.
    row->Value = HexString(ref, RefWidth, '\0');
  } else {
    row->Number = DecodeOptionBytes(row->Type, row->Bytes);
    row->Value = std::to_string(row->Number);
  }
  return NoGameError;
}

// How many of count bytes at offset lie inside a file of size bytes.
int BytesInside(int32_t offset, int count, int64_t size) {
  // With offset 100 and count 4, a size of 102 gives 2, a size of 90 gives 0 and a size of 200
  // gives 4.
  int64_t inside = size - offset;
  return inside <= 0 ? 0 : inside >= count ? count : static_cast<int>(inside);
}

}  // namespace

// The result is a view into the given text, which must outlive it. Text of white space alone gives
// an empty view.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

std::string HexString(const unsigned char* bytes, int count, char separator) {
  // Each byte takes two digits plus a separator or the closing NUL: four bytes as "32 EF A6 C8"
  // are 11 characters and the NUL, 12 in all. The count is cut to RefWidth below to stay within
  // this.
  char text[3 * RefWidth];
  if (count > RefWidth) count = RefWidth;
  HexText(bytes, count, separator, text);
  return text;
}

const std::string& SectionName(int section) {
  // Built on the first call and kept for the whole run, so the returned references stay valid.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> all;
    for (int s = 0; s < UnitRecordCount; ++s) all.emplace_back(Trim(UnitNames[s]));
    return all;
  }();
  // The index is not checked, so a -1 from FindSection must be dealt with before it gets here.
  return names[static_cast<size_t>(section)];
}

const std::string& OptionName(int option) {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> all;
    for (int k = 0; k < UnitOptionCount; ++k) all.emplace_back(Trim(UnitOptions[k].Name));
    return all;
  }();
  return names[static_cast<size_t>(option)];
}

const char* TypeName(DataType type) {
  return type >= 0 && type < DataTypeCount ? DataTypes[type].Name : "";
}

// The game file must be open and stay so throughout: the table is read in one go, but each
// reference's text is read during the loop. After an error, visit may already have seen the
// earlier rows.
GameError ForEachUnitRow(const std::function<void(const UnitRow&)>& visit) {
  int32_t first = OptionFileOffset(UnitLayout, 0, 0);
  std::vector<unsigned char> table(static_cast<size_t>(UnitRecordCount * RecordSize(UnitLayout)));
  int64_t size = 0;
  GameError error = GameFileSize(&size);
  if (!Failed(error)) error = ReadBytes(first, table.data(), static_cast<int>(table.size()));
  if (Failed(error)) return error;
  for (int s = 0; s < UnitRecordCount; ++s) {
    for (int k = 0; k < UnitOptionCount; ++k) {
      // Offsets count from the start of the file while the buffer starts at first, hence the
      // subtraction below. It relies on option 0 of record 0 having the lowest offset in the
      // table.
      int32_t offset = OptionFileOffset(UnitLayout, s, k);
      UnitRow row;
      error = RowFromBytes(s, k, table.data() + (offset - first),
                           BytesInside(offset, DataTypeSize(UnitOptions[k].Type), size), &row);
      if (Failed(error)) return error;
      visit(row);
    }
  }
  return NoGameError;
}

GameError ReadUnitTable(UnitTableRows* rows) {
  rows->clear();
  rows->reserve(static_cast<size_t>(UnitRecordCount * UnitOptionCount));
  // Rows are stored record by record, with the options in order inside each. On failure those read
  // so far remain, so the result must be checked before rows is used.
  return ForEachUnitRow([&](const UnitRow& row) { rows->push_back(row); });
}

bool NamesMatch(std::string_view a, std::string_view b) {
  std::string key = NameKey(a);
  // Names without a letter or digit all have the same empty key; comparing their trimmed text
  // instead keeps "#" and "?" apart.
  return !key.empty() ? key == NameKey(b) : EqualIgnoringCase(Trim(a), Trim(b));
}

int FindSection(std::string_view given, std::string* error) {
  return FindName(given, UnitRecordCount - 1, SectionName, "record", error);
}

int FindOption(std::string_view given, std::string* error) {
  return FindName(given, UnitOptionCount - 1, OptionName, "option", error);
}

ParsedValue ParseOptionValue(DataType type, std::string_view text) {
  // Both parsers depend on this trim, as neither accepts blanks around the value.
  text = Trim(text);
  return IsReferenceType(type) ? ParseReference(text) : ParseNumber(type, text);
}

std::string StoredRangeText(DataType type) {
  // The bounds are tested before the table is indexed, so an unknown type gets the reference
  // wording too.
  if (type < 0 || type >= DataTypeCount || DataTypes[type].IsReference) return "eight hex digits";
  return std::to_string(DataTypes[type].StoredMin) + " to " +
         std::to_string(DataTypes[type].StoredMax);
}

// The return value tells only whether reading failed; a reference that leads to no text is no
// error and shows in resolves alone.
GameError ReferenceResolves(const unsigned char* fileOrder, bool* resolves) {
  unsigned char ref[RefWidth];
  FlipRefByteOrder(fileOrder, ref);
  char text[ValueTextMax + 1];
  *resolves = false;
  return ReadRefTextOf(ref, text, resolves);
}

GameError ReferenceText(const unsigned char* fileOrder, std::string* cells) {
  unsigned char ref[RefWidth];
  FlipRefByteOrder(fileOrder, ref);
  char text[ValueTextMax + 1];
  bool resolves = false;
  GameError error = ReadRefTextOf(ref, text, &resolves);
  *cells = Failed(error) ? "" : text;
  return error;
}

// Takes the full table from ReadUnitTable. Each record adds at most 1, so the result lies between
// 0 and UnitRecordCount.
int ResolvedNameReferences(const UnitTableRows& rows) {
  int resolved = 0;
  for (int s = 0; s < UnitRecordCount; ++s)
    resolved += UnitRowAt(rows, s, NameReferenceOption).RefResolves;
  return resolved;
}

bool SameValue(const UnitRow& row, const ParsedValue& value) {
  // Both sides hold references in file order, so the bytes compare directly; numbers are compared
  // decoded.
  if (IsReferenceType(row.Type)) {
    for (int i = 0; i < RefWidth; ++i)
      if (row.Bytes[i] != value.Bytes[i]) return false;
    return true;
  }
  return DecodeOptionBytes(row.Type, row.Bytes) == value.Number;
}

// Expects a value that parsed with Ok set. Different spellings end in one text: "007" gives "7",
// and "0x0" gives "00000000".
std::string CanonicalValue(DataType type, const ParsedValue& value) {
  if (!IsReferenceType(type)) return std::to_string(value.Number);
  unsigned char ref[RefWidth];
  FlipRefByteOrder(value.Bytes, ref);
  return HexString(ref, RefWidth, '\0');
}
