// A dump read back: the rows of a CSV or JSON text as the wanted values of options.
#pragma once

#include <optional>
#include <string>
#include <vector>

// One row of the input, its fields still as text. Where names the row in messages
// ("line 5", "element 3").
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
  // The input the row comes from, for messages that name two inputs; empty for --set.
  std::string Source;
};

// Parses a dump, CSV or JSON as told by its first non-blank character; a CSV's separator is
// the one its header row uses (comma, semicolon or tab). False with a message (naming the
// line or element) when the text is malformed, holds a NUL byte, a number out of range or a
// key given twice, or lacks a required column. Never throws.
bool ParseDumpText(const std::string& text, std::vector<InputRow>* rows, std::string* error);
