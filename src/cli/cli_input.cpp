// Reading a dump back. Columns are found by the header (CSV) or the keys (JSON), so a column
// may be deleted or moved; section, option and value are required, the names are kept for the
// check against the built-in names, and the other columns are ignored.

#include "velloran/cli_input.hpp"

#include <cctype>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velloran/cli_dump.hpp"
#include "velloran/cli_table.hpp"

namespace {

bool Known(const std::string& column) {
  for (const char* known : DumpColumns)
    if (column == known) return true;
  return false;
}

std::string Trimmed(std::string_view s) {
  return std::string(Trim(s));
}

std::string Lowered(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// One CSV record with the line it starts on.
struct CsvRecord {
  int Line;
  std::vector<std::string> Fields;
};

// Splits RFC 4180 text into records: fields with a comma, quote or line end are quoted and
// quotes inside are doubled; a record ends at LF, CRLF or CR. Empty lines are skipped.
bool SplitCsv(const std::string& text, std::vector<CsvRecord>* records, std::string* error) {
  size_t i = 0;
  int line = 1;
  const size_t n = text.size();
  while (i < n) {
    CsvRecord record{line, {}};
    std::string field;
    bool recordDone = false;
    while (!recordDone) {
      if (i < n && text[i] == '"') {
        int opened = line;
        ++i;
        for (;;) {
          if (i >= n) {
            *error = "line " + std::to_string(opened) + ": a quoted field is never closed";
            return false;
          }
          if (text[i] == '"' && i + 1 < n && text[i + 1] == '"') {
            field += '"';
            i += 2;
          } else if (text[i] == '"') {
            ++i;
            break;
          } else {
            if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= n || text[i + 1] != '\n'))) ++line;
            field += text[i++];
          }
        }
        if (i < n && text[i] != ',' && text[i] != '\n' && text[i] != '\r') {
          *error = "line " + std::to_string(line) + ": text after a closing quote";
          return false;
        }
      } else {
        while (i < n && text[i] != ',' && text[i] != '\n' && text[i] != '\r') {
          if (text[i] == '"') {
            *error = "line " + std::to_string(line) + ": a quote inside an unquoted field";
            return false;
          }
          field += text[i++];
        }
      }
      record.Fields.push_back(field);
      field.clear();
      if (i < n && text[i] == ',') {
        ++i;
        continue;
      }
      recordDone = true;
      if (i < n && text[i] == '\r') ++i;
      if (i < n && text[i] == '\n') ++i;
      ++line;
    }
    bool blank = record.Fields.size() == 1 && Trimmed(record.Fields[0]).empty();
    if (!blank) records->push_back(record);
  }
  return true;
}

bool ParseCsv(const std::string& text, std::vector<InputRow>* rows, std::string* error) {
  std::vector<CsvRecord> records;
  if (!SplitCsv(text, &records, error)) return false;
  if (records.empty()) {
    *error = "the input holds no header row";
    return false;
  }
  const CsvRecord& header = records[0];
  std::vector<std::string> columns;
  for (const std::string& field : header.Fields) {
    std::string column = Lowered(Trimmed(field));
    std::string where = "line " + std::to_string(header.Line) + ": ";
    if (!Known(column)) {
      *error = where + "unknown column '" + column + "'";
      return false;
    }
    for (const std::string& seen : columns)
      if (seen == column) {
        *error = where + "column '" + column + "' given twice";
        return false;
      }
    columns.push_back(column);
  }
  for (const char* required : {"section", "option", "value"}) {
    bool found = false;
    for (const std::string& column : columns) found = found || column == required;
    if (!found) {
      *error = "line " + std::to_string(header.Line) + ": no column '" + required + "'";
      return false;
    }
  }
  for (size_t r = 1; r < records.size(); ++r) {
    const CsvRecord& record = records[r];
    InputRow row;
    row.Where = "line " + std::to_string(record.Line);
    if (record.Fields.size() != columns.size()) {
      *error = row.Where + ": " + std::to_string(record.Fields.size()) +
               " fields, the header has " + std::to_string(columns.size());
      return false;
    }
    for (size_t c = 0; c < columns.size(); ++c) {
      const std::string& field = record.Fields[c];
      if (columns[c] == "section") row.Section = Trimmed(field);
      if (columns[c] == "option") row.Option = Trimmed(field);
      if (columns[c] == "value") row.Value = Trimmed(field);
      if (columns[c] == "section_name") row.SectionName = field;
      if (columns[c] == "option_name") row.OptionName = field;
    }
    rows->push_back(row);
  }
  return true;
}

// The text of an index: a JSON integer, or empty when the member is no integer.
std::string IndexText(const nlohmann::json& member) {
  return member.is_number_integer() ? member.dump() : std::string();
}

bool ParseJsonRow(const nlohmann::json& element, InputRow* row, std::string* error) {
  if (!element.is_object()) {
    *error = row->Where + ": not an object";
    return false;
  }
  for (auto it = element.begin(); it != element.end(); ++it) {
    if (!Known(it.key())) {
      *error = row->Where + ": unknown key '" + it.key() + "'";
      return false;
    }
  }
  for (const char* required : {"section", "option", "value"}) {
    if (!element.contains(required)) {
      *error = row->Where + ": no key '" + required + "'";
      return false;
    }
  }
  row->Section = IndexText(element["section"]);
  row->Option = IndexText(element["option"]);
  if (row->Section.empty() || row->Option.empty()) {
    *error = row->Where + ": 'section' and 'option' must be whole numbers";
    return false;
  }
  const nlohmann::json& value = element["value"];
  if (value.is_number_integer()) {
    row->Value = value.dump();
    row->ValueKind = InputRow::JsonNumber;
  } else if (value.is_string()) {
    row->Value = value.get<std::string>();
    row->ValueKind = InputRow::JsonString;
  } else {
    *error = row->Where + ": 'value' must be a whole number or a string";
    return false;
  }
  for (const char* key : {"section_name", "option_name"}) {
    if (!element.contains(key)) continue;
    if (!element[key].is_string()) {
      *error = row->Where + ": '" + key + "' must be a string";
      return false;
    }
    (std::string(key) == "section_name" ? row->SectionName : row->OptionName) =
        element[key].get<std::string>();
  }
  return true;
}

bool ParseJson(const std::string& text, std::vector<InputRow>* rows, std::string* error) {
  nlohmann::json document;
  try {
    document = nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& e) {
    std::string what = e.what();
    size_t bracket = what.find("] ");
    *error = "malformed JSON: " + (bracket == std::string::npos ? what : what.substr(bracket + 2));
    return false;
  }
  if (!document.is_array()) {
    *error = "the JSON input is not an array";
    return false;
  }
  for (size_t i = 0; i < document.size(); ++i) {
    InputRow row;
    row.Where = "element " + std::to_string(i);
    if (!ParseJsonRow(document[i], &row, error)) return false;
    rows->push_back(row);
  }
  return true;
}

}  // namespace

bool ParseDumpText(const std::string& text, std::vector<InputRow>* rows, std::string* error) {
  std::string body = text;
  // A byte order mark, as some spreadsheets write one, is no part of the data.
  if (body.rfind("\xEF\xBB\xBF", 0) == 0) body.erase(0, 3);
  size_t first = body.find_first_not_of(" \t\r\n");
  if (first != std::string::npos && (body[first] == '[' || body[first] == '{'))
    return ParseJson(body, rows, error);
  return ParseCsv(body, rows, error);
}
