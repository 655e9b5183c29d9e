// A dump read back from CSV in one pass: RFC 4180 fields (a field with a separator, quote or
// line end is quoted, quotes inside doubled; a record ends at LF, CRLF or CR), the columns
// found by the header, so a column may be deleted or moved. What spreadsheets leave behind
// is no fault: rows of empty cells, and empty header cells at the end of the header row with
// empty cells under them. A bad row is reported and the reading goes on with the next one.

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "cli_readers.hpp"
#include "cli_text.hpp"
#include "velloran/cli_table.hpp"

namespace {

struct CsvCursor {
  std::string_view Text;
  size_t At = 0;
  int Line = 1;
  char Separator = ',';
};

enum FieldEnd { FieldThenMore, FieldThenRecordEnd, FieldMalformed, FieldNeverClosed };

bool AtLineEnd(const CsvCursor& c) {
  return c.At < c.Text.size() && (c.Text[c.At] == '\n' || c.Text[c.At] == '\r');
}

// Past the line end at the cursor (LF, CRLF or CR), if there is one.
void PassLineEnd(CsvCursor& c) {
  if (c.At < c.Text.size() && c.Text[c.At] == '\r') ++c.At;
  if (c.At < c.Text.size() && c.Text[c.At] == '\n') ++c.At;
  ++c.Line;
}

// After a malformed field: the rest of its line is dropped, so the next record starts clean.
FieldEnd SkipLine(CsvCursor& c) {
  size_t end = c.Text.find_first_of("\r\n", c.At);
  c.At = end == std::string_view::npos ? c.Text.size() : end;
  PassLineEnd(c);
  return FieldMalformed;
}

// What follows a field: a separator, a line end or the end of the text.
FieldEnd AfterField(CsvCursor& c) {
  if (c.At < c.Text.size() && c.Text[c.At] == c.Separator) {
    ++c.At;
    return FieldThenMore;
  }
  PassLineEnd(c);
  return FieldThenRecordEnd;
}

// The line ends inside text: CRLF counts once, a lone CR once.
int LineEndsIn(std::string_view text) {
  int lines = 0;
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')))
      ++lines;
  return lines;
}

FieldEnd ReadQuoted(CsvCursor& c, std::string* field, std::string* problem, int* opened) {
  *opened = c.Line;
  ++c.At;
  for (;;) {
    size_t quote = c.Text.find('"', c.At);
    if (quote == std::string_view::npos) {
      *problem = "a quoted field is never closed";
      return FieldNeverClosed;
    }
    std::string_view run = c.Text.substr(c.At, quote - c.At);
    c.Line += LineEndsIn(run);
    field->append(run);
    c.At = quote + 1;
    if (c.At < c.Text.size() && c.Text[c.At] == '"') {
      field->push_back('"');
      ++c.At;
      continue;
    }
    break;
  }
  if (c.At < c.Text.size() && c.Text[c.At] != c.Separator && !AtLineEnd(c)) {
    *problem = "text after a closing quote";
    return SkipLine(c);
  }
  return AfterField(c);
}

// Reads one field into field (emptied first). On a malformed field, problem says what it is,
// and for one never closed, opened is the line its quote is on.
FieldEnd ReadField(CsvCursor& c, std::string* field, std::string* problem, int* opened) {
  field->clear();
  if (c.At < c.Text.size() && c.Text[c.At] == '"') return ReadQuoted(c, field, problem, opened);
  const char stops[] = {c.Separator, '\n', '\r', '"'};
  size_t end = c.Text.find_first_of(std::string_view(stops, 4), c.At);
  if (end == std::string_view::npos) end = c.Text.size();
  field->append(c.Text.substr(c.At, end - c.At));
  c.At = end;
  if (c.At < c.Text.size() && c.Text[c.At] == '"') {
    *problem = "a quote inside an unquoted field";
    return SkipLine(c);
  }
  return AfterField(c);
}

// The separator the header row uses: a comma, or where it has none a semicolon (the default of
// many locales' spreadsheets) or a tab.
char HeaderSeparator(std::string_view text) {
  std::string_view header = text.substr(0, text.find_first_of("\r\n"));
  for (char separator : {',', ';', '\t'})
    if (header.find(separator) != std::string_view::npos) return separator;
  return ',';
}

std::string LineText(int line) {
  return "line " + std::to_string(line);
}

// The header's columns, and how many empty cells end it.
struct Header {
  std::vector<Column> Columns;
  size_t EmptyTail = 0;
  bool Seen[ColumnKinds] = {};
};

// One cell of the header row; an empty one is only a fault when a named one follows it.
void AddHeaderCell(Header* header, std::string_view cell, const std::string& where,
                   ErrorList* errors) {
  std::string name = Lowered(Trim(cell));
  if (name.empty()) {
    ++header->EmptyTail;
    return;
  }
  for (; header->EmptyTail > 0; --header->EmptyTail) {
    AddError(errors, where + "unknown column ''");
    header->Columns.push_back(ColumnUnknown);
  }
  Column column = ColumnNamed(name);
  if (column == ColumnUnknown) AddError(errors, where + "unknown column '" + name + "'");
  if (column != ColumnUnknown && column != ColumnIgnored && header->Seen[column])
    AddError(errors, where + "column '" + name + "' given twice");
  header->Seen[column] = true;
  header->Columns.push_back(column);
}

bool HeaderComplete(const Header& header, const std::string& where, ErrorList* errors) {
  bool complete = true;
  for (Column column : RequiredColumns) {
    if (header.Seen[column]) continue;
    AddError(errors, where + "no column '" + ColumnNames[column] + "'");
    complete = false;
  }
  return complete;
}

void SetCell(InputRow* row, Column column, const std::string& field) {
  switch (column) {
    case ColumnSection:
      row->Section = Trim(field);
      break;
    case ColumnOption:
      row->Option = Trim(field);
      break;
    case ColumnValue:
      row->Value = Trim(field);
      break;
    case ColumnSectionName:
      row->SectionName = field;
      break;
    case ColumnOptionName:
      row->OptionName = field;
      break;
    case ColumnBytes:
      row->Bytes = field;
      break;
    case ColumnText:
      row->Text = field;
      break;
    case ColumnBase:
      row->Base = Trim(field);
      break;
    default:
      break;
  }
}

// One record as it is read: the row it makes, and what is known about its cells.
struct Record {
  int Line = 0;
  size_t Fields = 0;
  bool AnyText = false;    // some cell holds more than blanks
  size_t StrayCell = 0;    // 1 + the index of a non-empty cell under no column, or 0
  bool Malformed = false;  // reported already
  InputRow Row;
};

}  // namespace

void ReadCsv(std::string_view text, const std::string& source, std::vector<InputRow>* rows,
             ErrorList* errors) {
  CsvCursor c{text, 0, 1, HeaderSeparator(text)};
  Header header;
  bool inHeader = true;
  size_t cells = 0;
  size_t records = 0;
  const int before = errors->Count;
  // Refuses the whole input with one message in place of those about its rows.
  auto refuse = [&](const std::string& where, size_t limit, const char* what) {
    KeepFirstErrors(errors, before);
    AddError(errors,
             where + "more than " + std::to_string(limit) + " " + what + "; no dump holds so many");
  };
  std::string field;
  std::string problem;
  while (c.At < text.size()) {
    Record record;
    record.Line = c.Line;
    std::string where = At(source, LineText(record.Line));
    for (;;) {
      int opened = 0;
      FieldEnd end = ReadField(c, &field, &problem, &opened);
      if (end == FieldNeverClosed) {
        AddError(errors, At(source, LineText(opened)) + problem);
        return;
      }
      if (end == FieldMalformed) {
        AddError(errors, At(source, LineText(c.Line - 1)) + problem);
        record.Malformed = true;
        break;
      }
      if (++cells > CellLimit) return refuse(where, CellLimit, "cells");
      bool blank = Trim(field).empty();
      record.AnyText = record.AnyText || !blank;
      if (inHeader)
        AddHeaderCell(&header, field, where, errors);
      else if (record.Fields < header.Columns.size())
        SetCell(&record.Row, header.Columns[record.Fields], field);
      else if (!blank && record.StrayCell == 0)
        record.StrayCell = record.Fields + 1;
      ++record.Fields;
      if (end == FieldThenRecordEnd) break;
    }
    // A row of empty cells, as a spreadsheet leaves, is no row.
    if (!record.AnyText && !record.Malformed) {
      if (inHeader) header = Header();  // its empty cells were only counted
      continue;
    }
    if (inHeader) {
      if (record.Malformed) return;
      if (!HeaderComplete(header, where, errors) || errors->Count > before) return;
      inHeader = false;
      continue;
    }
    if (record.Malformed) continue;
    if (++records > RowLimit) return refuse(where, RowLimit, "rows");
    size_t columns = header.Columns.size();
    if (record.Fields < columns || record.Fields > columns + header.EmptyTail) {
      AddError(errors, where + std::to_string(record.Fields) + " fields, the header has " +
                           std::to_string(columns + header.EmptyTail));
      continue;
    }
    if (record.StrayCell != 0) {
      AddError(errors, where + "cell " + std::to_string(record.StrayCell) +
                           " holds text, but its column has no name in the header");
      continue;
    }
    record.Row.Where = LineText(record.Line);
    record.Row.Source = source;
    rows->push_back(std::move(record.Row));
  }
  if (inHeader) AddError(errors, At(source, "") + "the input holds no header row");
}
