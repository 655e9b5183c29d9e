// The dump: one row per option, record-major, with the same nine columns in CSV and JSON.
// Reference texts are turned into code-page-437 glyphs, so no control byte is ever written.

#include "velloran/cli_dump.hpp"

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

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
  return HexString(row.Bytes, row.Width, ' ');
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

// Fields must follow the order of DumpColumns, because the header is built from that array. Type,
// bytes and value are written raw, so they must never hold a separator, quote or line end.
void AppendCsvRow(std::string& out, const UnitRow& row) {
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
  out += row.Value;
  out += ',';
  // For other types the field stays empty after its comma, so the row still has nine fields;
  // ParseCsv refuses a row whose count differs from the header's.
  if (IsReferenceType(row.Type)) AppendCsvField(out, Glyphs(row.RefText));
  out += '\n';
}

// The ordered variant keeps keys in insertion order, which matches the CSV columns.
nlohmann::ordered_json JsonRow(const UnitRow& row) {
  nlohmann::ordered_json object;
  object["section"] = row.Section;
  object["section_name"] = SectionName(row.Section);
  object["option"] = row.Option;
  object["option_name"] = OptionName(row.Option);
  object["type"] = TypeName(row.Type);
  object["offset"] = row.Offset;
  object["bytes"] = SpacedHex(row);
  // A reference's value is written as text and any other value as a number. ParseJsonRow accepts
  // both, and reads a null text back as an empty string.
  if (IsReferenceType(row.Type)) {
    object["value"] = row.Value;
    object["text"] = Glyphs(row.RefText);
  } else {
    object["value"] = row.Number;
    object["text"] = nullptr;
  }
  return object;
}

}  // namespace

const char* const DumpColumns[DumpColumnCount] = {
    "section", "section_name", "option", "option_name", "type", "offset", "bytes", "value", "text"};

std::string CellGlyphs(const std::string& cells) {
  return Glyphs(cells);
}

// An empty keep function lets every row through. The count in resolvedNames starts from zero on
// each call.
std::string DumpUnitTable(DumpFormat format, int* resolvedNames,
                          const std::function<bool(const UnitRow&)>& keep) {
  *resolvedNames = 0;
  std::string out;
  out.reserve(format == DumpCsv ? 96 * 1024 : 256 * 1024);
  if (format == DumpCsv) {
    // The output is empty only before the first column, so that one gets no leading comma.
    for (const char* column : DumpColumns) out += std::string(out.empty() ? "" : ",") + column;
    out += '\n';
  } else {
    out += "[\n";
  }
  bool first = true;
  ForEachUnitRow([&](const UnitRow& row) {
    // Counted before the filter, so rows that keep drops are still included in the count.
    if (row.Option == NameReferenceOption && row.RefResolves) ++*resolvedNames;
    if (keep && !keep(row)) return;
    if (format == DumpCsv) {
      AppendCsvRow(out, row);
      return;
    }
    // One object per line, so that two dumps compare line by line.
    if (!first) out += ",\n";
    first = false;
    out += JsonRow(row).dump();
  });
  // The last object has no line end yet, so one goes before the bracket; with no rows, the opening
  // line already ended and the result is "[\n]\n".
  if (format == DumpJson) out += first ? "]\n" : "\n]\n";
  return out;
}
