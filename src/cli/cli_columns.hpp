// The columns of a dump's row (CSV) and its keys (JSON), written once for the writer of the
// dump and its two readers.
#pragma once

// In the order the dump writes them; a mod made with --changed-from adds base last. Ignored
// ones are read and dropped: the dump's own type and offset, and a note a modder may add.
enum Column {
  ColumnSection,
  ColumnSectionName,
  ColumnOption,
  ColumnOptionName,
  ColumnType,
  ColumnOffset,
  ColumnBytes,
  ColumnValue,
  ColumnText,
  ColumnBase,
  ColumnIgnored,
  ColumnUnknown,
};
constexpr int ColumnKinds = ColumnUnknown + 1;

// The dump's columns; a mod's base is the one after them.
constexpr int DumpColumnCount = ColumnText + 1;
constexpr const char* ColumnNames[ColumnBase + 1] = {
    "section", "section_name", "option", "option_name", "type",
    "offset",  "bytes",        "value",  "text",        "base",
};
// A column or key of the modder's own, read and dropped.
constexpr const char* CommentColumn = "comment";

// The columns a row of an input must have.
constexpr Column RequiredColumns[] = {ColumnSection, ColumnOption, ColumnValue};
