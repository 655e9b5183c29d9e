// The dump: one row per option, record-major, with the same nine columns in CSV and JSON.
// Reference texts are turned into code-page-437 glyphs, so no control byte is ever written. A
// value the file ends inside has no value: its missing bytes show as "--", and its value and
// text are empty (null in JSON), never made up from bytes that are not there.

#include "velloran/cli_dump.hpp"

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cli_columns.hpp"
#include "velloran/cli_table.hpp"
#include "velloran/cp437.hpp"
#include "velloran/table_model.hpp"

namespace {

// Bytes are read as unsigned, so 0x80 and above reach the converter as 128 to 255, not as negative
// values. The converter returns how many bytes of the buffer it filled, and just those are
// appended, with no terminator needed. Byte 0x80 is Ç in code page 437, two bytes in UTF-8.
std::string Glyphs(const std::string& cells) {
  std::string utf8;
  for (unsigned char c : cells) {
    char glyph[3];
    utf8.append(glyph, static_cast<size_t>(Cp437Utf8(c, glyph)));
  }
  return utf8;
}

std::string SpacedHex(const UnitRow& row) {
  std::string hex = HexString(row.Bytes, row.Present, ' ');
  for (int j = row.Present; j < row.Width; ++j) hex += j == 0 ? "--" : " --";
  return hex;
}

// Quotes the field only when it holds a comma, quote, CR or LF, and doubles inner quotes: a"b
// becomes "a""b". SplitCsv refuses a quote inside an unquoted field, so skipping this step would
// make the dump unreadable to it.
void AppendCsvField(std::string& line, const std::string& field) {
  bool plain = true;
  for (char c : field) plain = plain && c != ',' && c != '"' && c != '\r' && c != '\n';
  if (plain) {
    line += field;
    return;
  }
  line += '"';
  for (char c : field) {
    if (c == '"') line += '"';
    line += c;
  }
  line += '"';
}

void AppendCsvRow(std::string& out, const UnitRow& row, const std::optional<std::string>* base) {
  out += std::to_string(row.Section);
  out += ',';
  AppendCsvField(out, SectionName(row.Section));
  out += ',';
  out += std::to_string(row.Option);
  out += ',';
  AppendCsvField(out, OptionName(row.Option));
  out += ',';
  out += TypeName(row.Type);
  out += ',';
  out += std::to_string(row.Offset);
  out += ',';
  out += SpacedHex(row);
  out += ',';
  if (!CutShort(row)) out += row.Value;
  out += ',';
  if (IsReferenceType(row.Type) && !CutShort(row)) AppendCsvField(out, Glyphs(row.RefText));
  if (base != nullptr) {
    out += ',';
    if (*base) out += **base;
  }
  out += '\n';
}

nlohmann::ordered_json JsonRow(const UnitRow& row, const std::optional<std::string>* base) {
  nlohmann::ordered_json object;
  object[ColumnNames[ColumnSection]] = row.Section;
  object[ColumnNames[ColumnSectionName]] = SectionName(row.Section);
  object[ColumnNames[ColumnOption]] = row.Option;
  object[ColumnNames[ColumnOptionName]] = OptionName(row.Option);
  object[ColumnNames[ColumnType]] = TypeName(row.Type);
  object[ColumnNames[ColumnOffset]] = row.Offset;
  object[ColumnNames[ColumnBytes]] = SpacedHex(row);
  if (CutShort(row)) {
    object[ColumnNames[ColumnValue]] = nullptr;
    object[ColumnNames[ColumnText]] = nullptr;
  } else if (IsReferenceType(row.Type)) {
    object[ColumnNames[ColumnValue]] = row.Value;
    object[ColumnNames[ColumnText]] = Glyphs(row.RefText);
  } else {
    object[ColumnNames[ColumnValue]] = row.Number;
    object[ColumnNames[ColumnText]] = nullptr;
  }
  if (base == nullptr) return object;
  if (!*base)
    object[ColumnNames[ColumnBase]] = nullptr;
  else if (IsReferenceType(row.Type))
    object[ColumnNames[ColumnBase]] = **base;
  else
    object[ColumnNames[ColumnBase]] = std::strtoll((*base)->c_str(), nullptr, 10);
  return object;
}

}  // namespace

std::string CellGlyphs(const std::string& cells) {
  return Glyphs(cells);
}

std::string DumpUnitTable(DumpFormat format, const UnitTableRows& rows, const BaseValues* base) {
  std::string out;
  out.reserve(format == DumpCsv ? 96 * 1024 : 256 * 1024);
  if (format == DumpCsv) {
    for (int c = 0; c < DumpColumnCount; ++c) out += std::string(c > 0 ? "," : "") + ColumnNames[c];
    if (base != nullptr) out += std::string(",") + ColumnNames[ColumnBase];
    out += '\n';
  } else {
    out += "[\n";
  }
  bool first = true;
  for (const UnitRow& row : rows) {
    const std::optional<std::string>* held = nullptr;
    if (base != nullptr) {
      held = &(*base)[static_cast<size_t>(row.Section * UnitOptionCount + row.Option)];
      // Only what differs from the base, or what it does not hold: a mod file. A value the
      // file ends inside has nothing to carry.
      if (CutShort(row) || (*held && **held == row.Value)) continue;
    }
    if (format == DumpCsv) {
      AppendCsvRow(out, row, held);
      continue;
    }
    // One object per line, so that two dumps compare line by line.
    if (!first) out += ",\n";
    first = false;
    out += JsonRow(row, held).dump();
  }
  if (format == DumpJson) out += first ? "]\n" : "\n]\n";
  return out;
}
