// A dump read back: the rows of a CSV or JSON text as the wanted values of options.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "velloran/cli_errors.hpp"

// One row of the input, its fields still as text. Where names the row in messages
// ("line 5", "line 7, element 3").
struct InputRow {
  std::string Where;
  std::string Section;
  std::string Option;
  std::string Value;
  // What the value was written as: a text that may be either (CSV, the command line), or in
  // JSON a number (numeric types) or a string (references).
  enum Kind { AnyText, JsonNumber, JsonString } ValueKind = AnyText;
  std::optional<std::string> SectionName;
  std::optional<std::string> OptionName;
  // The bytes and text cells as given: they are not applied, but must not differ from the
  // file's where the value is unchanged, so that an edit there is not dropped in silence.
  std::optional<std::string> Bytes;
  std::optional<std::string> Text;
  // The value the mod changes from (a base column or key), as given; empty when absent.
  std::string Base;
  // The input the row comes from, for messages; empty for --set.
  std::string Source;
};

// Parses a dump, CSV or JSON as told by its first non-blank character; a CSV's separator is
// the one its header row uses (comma, semicolon or tab). Every row gets source as its Source.
// Each problem found (malformed text, a NUL byte, a number out of range, a key given twice, a
// missing or unknown column) is added to errors, named by source and line; the rows that are
// well formed are still appended to rows. True when no problem was found. Never throws.
bool ParseDumpText(const std::string& text, const std::string& source, std::vector<InputRow>* rows,
                   ErrorList* errors);

// Whether the text is UTF-16, with a byte order mark or looking like it without one: text
// that holds NUL bytes all the same.
bool IsUtf16Text(const std::string& text);
