// Reading a dump back: the text's encoding (UTF-8, with or without a byte order mark, or
// UTF-16 with one, as some spreadsheets and shells save text), then CSV or JSON as its first
// character tells.

#include "velloran/cli_input.hpp"

#include <string>
#include <string_view>
#include <vector>

#include "cli_readers.hpp"

Column ColumnNamed(std::string_view name) {
  if (name == CommentColumn) return ColumnIgnored;
  for (int c = 0; c <= ColumnBase; ++c) {
    if (name != ColumnNames[c]) continue;
    // The dump's own type and offset are read and ignored.
    return c == ColumnType || c == ColumnOffset ? ColumnIgnored : static_cast<Column>(c);
  }
  return ColumnUnknown;
}

std::string At(const std::string& source, const std::string& where) {
  if (where.empty()) return source.empty() ? "" : source + ": ";
  return (source.empty() ? where : source + " " + where) + ": ";
}

namespace {

// The line of a byte position, for messages.
int LineAt(std::string_view text, size_t position) {
  int line = 1;
  for (size_t i = 0; i < position && i < text.size(); ++i) line += text[i] == '\n';
  return line;
}

}  // namespace

bool ParseDumpText(const std::string& text, const std::string& source, std::vector<InputRow>* rows,
                   ErrorList* errors) {
  const int before = errors->Count;
  std::string_view body(text);
  std::string decoded;
  if (int mark = Utf16Mark(body); mark != 0) {
    std::string problem;
    if (!Utf16ToUtf8(body.substr(2), mark == 1, &decoded, &problem)) {
      AddError(errors, At(source, "") + problem);
      return false;
    }
    body = decoded;
  } else if (LooksLikeUtf16(body)) {
    AddError(errors, At(source, "") +
                         "the input is UTF-16 text without a byte order mark; save it as UTF-8, "
                         "or as UTF-16 with the mark");
    return false;
  }
  // A byte order mark, as some spreadsheets write one, is no part of the data.
  if (body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
  size_t nul = body.find('\0');
  if (nul != std::string_view::npos) {
    AddError(errors, At(source, "line " + std::to_string(LineAt(body, nul))) +
                         "a NUL byte; the input is no text");
    return false;
  }
  size_t first = body.find_first_not_of(" \t\r\n");
  if (first != std::string_view::npos && (body[first] == '[' || body[first] == '{'))
    ReadJson(body, source, rows, errors);
  else
    ReadCsv(body, source, rows, errors);
  return errors->Count == before;
}

bool IsUtf16Text(const std::string& text) {
  return Utf16Mark(text) != 0 || LooksLikeUtf16(text);
}
