// The checks on one read: the error list is bounded and agrees with the result, every row
// names its input and line, and rows read without a fault read back the same when written
// out again as CSV, so that nothing is dropped, invented or altered on the way in.

#include "dump_reader_session.hpp"

#include <optional>
#include <string>
#include <vector>

#include "velloran/cli_errors.hpp"
#include "velloran/cli_input.hpp"

namespace {

const std::string Source = "mod.csv";

std::string Quoted(const std::string& field) {
  std::string out = "\"";
  for (char c : field) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

std::string CellOf(const std::optional<std::string>& cell) {
  return cell ? Quoted(*cell) : "";
}

// The rows as CSV with every column; a note on each keeps a row of empty cells a row.
std::string AsCsv(const std::vector<InputRow>& rows) {
  std::string out = "section,option,value,section_name,option_name,bytes,text,base,comment\n";
  for (const InputRow& row : rows)
    out += Quoted(row.Section) + "," + Quoted(row.Option) + "," + Quoted(row.Value) + "," +
           CellOf(row.SectionName) + "," + CellOf(row.OptionName) + "," + CellOf(row.Bytes) + "," +
           CellOf(row.Text) + "," + Quoted(row.Base) + ",x\n";
  return out;
}

// The cells a row was read with, empty optional cells as written back (an empty cell).
std::vector<std::string> CellsOf(const InputRow& row) {
  return {row.Section,
          row.Option,
          row.Value,
          row.SectionName.value_or(""),
          row.OptionName.value_or(""),
          row.Bytes.value_or(""),
          row.Text.value_or(""),
          row.Base};
}

std::string CheckErrors(const ErrorList& errors, bool read) {
  if (read != (errors.Count == 0)) return "the result disagrees with the error list";
  size_t shown = static_cast<size_t>(errors.Count < ErrorsShown ? errors.Count : ErrorsShown);
  if (errors.Shown.size() != shown) return "the error list keeps more or fewer than it shows";
  for (const std::string& message : errors.Shown)
    if (message.rfind(Source + " ", 0) != 0 && message.rfind(Source + ": ", 0) != 0)
      return "a message that does not name its input: " + message;
  return "";
}

}  // namespace

std::string RunDumpReaderSession(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<InputRow> rows;
  ErrorList errors;
  bool read = ParseDumpText(text, Source, &rows, &errors);
  std::string failure = CheckErrors(errors, read);
  if (!failure.empty()) return failure;
  for (const InputRow& row : rows)
    if (row.Source != Source || row.Where.rfind("line ", 0) != 0)
      return "a row that does not name its input and line: " + row.Where;
  if (!read) return "";
  std::vector<InputRow> again;
  ErrorList againErrors;
  if (!ParseDumpText(AsCsv(rows), Source, &again, &againErrors))
    return "the rows written out again are refused: " + againErrors.Shown[0];
  if (again.size() != rows.size()) return "the rows written out again are more or fewer";
  for (size_t i = 0; i < rows.size(); ++i)
    if (CellsOf(again[i]) != CellsOf(rows[i]))
      return "row " + std::to_string(i) + " reads back otherwise (" + rows[i].Where + ")";
  return "";
}
