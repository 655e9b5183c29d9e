// Reading a dump back. Columns are found by the header (CSV) or the keys (JSON), so a column
// may be deleted or moved; section, option and value are required, the names are kept for the
// check against the built-in names, and the other columns are ignored.

#include "velloran/cli_input.hpp"

#include <cctype>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velloran/cli_dump.hpp"
#include "velloran/cli_table.hpp"

namespace {

// More cells or JSON values than a hundred full dumps hold: such an input is refused as it is
// read, so that memory stays a small multiple of the input.
constexpr size_t CellLimit = 1000000;

bool Known(const std::string& column) {
  for (const char* known : DumpColumns)
    if (column == known) return true;
  // A mod file may carry a note on each row; it is read and ignored.
  return column == "comment";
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

// The separator the header row uses: a comma, or where it has none a semicolon (the default of
// many locales' spreadsheets) or a tab.
char HeaderSeparator(const std::string& text) {
  size_t end = text.find_first_of("\r\n");
  std::string_view header(text.data(), end == std::string::npos ? text.size() : end);
  for (char separator : {',', ';', '\t'})
    if (header.find(separator) != std::string_view::npos) return separator;
  return ',';
}

// Splits RFC 4180 text into records: fields with a separator, quote or line end are quoted and
// quotes inside are doubled; a record ends at LF, CRLF or CR. Empty lines are skipped.
bool SplitCsv(const std::string& text, char separator, std::vector<CsvRecord>* records,
              std::string* error) {
  size_t i = 0;
  int line = 1;
  size_t cells = 0;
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
        if (i < n && text[i] != separator && text[i] != '\n' && text[i] != '\r') {
          *error = "line " + std::to_string(line) + ": text after a closing quote";
          return false;
        }
      } else {
        while (i < n && text[i] != separator && text[i] != '\n' && text[i] != '\r') {
          if (text[i] == '"') {
            *error = "line " + std::to_string(line) + ": a quote inside an unquoted field";
            return false;
          }
          field += text[i++];
        }
      }
      record.Fields.push_back(field);
      field.clear();
      if (++cells > CellLimit) {
        *error = "line " + std::to_string(line) + ": more than " + std::to_string(CellLimit) +
                 " cells; no dump holds so many";
        return false;
      }
      if (i < n && text[i] == separator) {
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
  if (!SplitCsv(text, HeaderSeparator(text), &records, error)) return false;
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
      if (columns[c] == "bytes") row.Bytes = field;
      if (columns[c] == "text") row.Text = field;
    }
    rows->push_back(row);
  }
  return true;
}

// The text of an index or a name: a JSON integer or string, or empty when the member is
// neither.
std::string IndexText(const nlohmann::json& member) {
  if (member.is_string()) return member.get<std::string>();
  return member.is_number_integer() ? member.dump() : std::string();
}

bool ParseJsonRow(const nlohmann::json& element, InputRow* row, std::string* error) {
  if (!element.is_object()) {
    *error = row->Where + ": not an object";
    return false;
  }
  for (auto it = element.begin(); it != element.end(); ++it) {
    if (!Known(it.key()) && Lowered(it.key()) != "comment") {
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
    *error = row->Where + ": 'section' and 'option' must be indexes or names";
    return false;
  }
  const nlohmann::json& value = element["value"];
  if (value.is_number_integer()) {
    row->Value = value.dump();
    row->ValueKind = InputRow::JsonNumber;
  } else if (value.is_string()) {
    // A number saved as a string ("778") is taken as the number.
    row->Value = value.get<std::string>();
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
  if (element.contains("bytes")) {
    if (!element["bytes"].is_string()) {
      *error = row->Where + ": 'bytes' must be a string";
      return false;
    }
    row->Bytes = element["bytes"].get<std::string>();
  }
  if (element.contains("text")) {
    if (!element["text"].is_string() && !element["text"].is_null()) {
      *error = row->Where + ": 'text' must be a string or null";
      return false;
    }
    row->Text = element["text"].is_null() ? "" : element["text"].get<std::string>();
  }
  return true;
}

struct TooManyValues {};

// Keys given twice in one object: the library would keep the last in silence, so the parse
// keeps the keys of every open object and notes the first repeat.
struct KeyTracker {
  std::vector<std::vector<std::string>> Open;
  std::string Repeated;
  size_t Values = 0;
  bool operator()(int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    using Event = nlohmann::json::parse_event_t;
    bool opens = event == Event::object_start || event == Event::array_start;
    if ((event == Event::value || opens) && ++Values > CellLimit) throw TooManyValues{};
    if (event == Event::object_start) Open.emplace_back();
    if (event == Event::object_end && !Open.empty()) Open.pop_back();
    if (event == Event::key && !Open.empty() && parsed.is_string()) {
      const std::string& key = parsed.get_ref<const std::string&>();
      for (const std::string& seen : Open.back())
        if (seen == key && Repeated.empty()) Repeated = key;
      Open.back().push_back(key);
    }
    return true;
  }
};

// The line of a byte position, for messages.
int LineAt(const std::string& text, size_t position) {
  int line = 1;
  for (size_t i = 0; i < position && i < text.size(); ++i) line += text[i] == '\n';
  return line;
}

bool ParseJson(const std::string& text, std::vector<InputRow>* rows, std::string* error) {
  nlohmann::json document;
  KeyTracker keys;
  // Every failure of the library, a number out of range included, is a message here.
  try {
    document = nlohmann::json::parse(text, std::ref(keys));
  } catch (const nlohmann::json::exception& e) {
    std::string what = e.what();
    size_t bracket = what.find("] ");
    *error = "malformed JSON: " + (bracket == std::string::npos ? what : what.substr(bracket + 2));
    return false;
  } catch (const TooManyValues&) {
    *error = "more than " + std::to_string(CellLimit) + " JSON values; no dump holds so many";
    return false;
  }
  if (!keys.Repeated.empty()) {
    *error = "malformed JSON: key '" + keys.Repeated + "' given twice in one object";
    return false;
  }
  if (!document.is_array()) {
    *error = "the JSON input is not an array";
    return false;
  }
  try {
    for (size_t i = 0; i < document.size(); ++i) {
      InputRow row;
      row.Where = "element " + std::to_string(i);
      if (!ParseJsonRow(document[i], &row, error)) return false;
      rows->push_back(row);
    }
  } catch (const nlohmann::json::exception& e) {
    *error = std::string("malformed JSON: ") + e.what();
    return false;
  }
  return true;
}

}  // namespace

bool ParseDumpText(const std::string& text, std::vector<InputRow>* rows, std::string* error) {
  size_t nul = text.find('\0');
  if (nul != std::string::npos) {
    *error = "line " + std::to_string(LineAt(text, nul)) + ": a NUL byte; the input is no text";
    return false;
  }
  // A byte order mark, as some spreadsheets write one, is no part of the data.
  std::string_view start(text);
  if (start.substr(0, 3) == "\xEF\xBB\xBF") start.remove_prefix(3);
  std::string body(start);
  size_t first = body.find_first_not_of(" \t\r\n");
  if (first != std::string::npos && (body[first] == '[' || body[first] == '{'))
    return ParseJson(body, rows, error);
  return ParseCsv(body, rows, error);
}
