// The value ranges that --help, the README and the manual page state, tied to DataTypes: each
// statement names a group of data types, and its numbers are those of the group's types in
// the table, so a range changed in the table or in a text fails here until both agree.

#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "run_program.hpp"
#include "test_support.hpp"
#include "velloran/tables.hpp"

namespace {

// Checks three texts, the help output, the README and the manual page, for phrases whose numbers
// are filled in from DataTypes. Stored picks StoredMin and StoredMax through Low and High, Dialog
// picks Min and Max. The test takes a statement's numbers from its first type, checks that the
// other types agree, and looks for the filled phrase as an exact substring of the collapsed text.
// Phrases therefore need single spaces and plain hyphens to match.
enum class Range { Stored, Dialog };

// A phrase of a text with {min} and {max} for the range its types share.
struct Statement {
  const char* Phrase;
  // Must not be empty: the test takes the expected range from front().
  std::vector<DataType> Types;
  Range Kind;
};

struct Text {
  const char* Name;
  std::string Body;  // whitespace collapsed, the manual page's "\-" as "-"
  std::vector<Statement> Statements;
};

// A run of spaces, tabs and newlines becomes one space, so a phrase is found even where the text
// wraps inside it. Leading blanks vanish, while one trailing space may stay.
std::string Collapsed(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Skips the backslash alone; the next pass adds the hyphen, so "2\-byte" becomes "2-byte".
    if (c == '\\' && i + 1 < text.size() && text[i + 1] == '-') continue;
    bool blank = c == ' ' || c == '\n' || c == '\t';
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out += blank ? ' ' : c;
  }
  return out;
}

// A file that cannot be opened gives an empty string, which the test's check for an empty Body
// turns into a failure.
std::string FileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

int32_t Low(DataType type, Range kind) {
  return kind == Range::Stored ? DataTypes[type].StoredMin : DataTypes[type].Min;
}
int32_t High(DataType type, Range kind) {
  return kind == Range::Stored ? DataTypes[type].StoredMax : DataTypes[type].Max;
}

// Works on its own copy of the phrase and replaces the first of each placeholder; 5 is the length
// of both "{min}" and "{max}". With 0 and 255, "{min} to {max};" becomes "0 to 255;".
std::string Filled(std::string phrase, int32_t min, int32_t max) {
  for (auto [field, value] : {std::pair{"{min}", min}, std::pair{"{max}", max}}) {
    size_t at = phrase.find(field);
    if (at != std::string::npos) phrase.replace(at, 5, std::to_string(value));
  }
  return phrase;
}

TEST(RangesInTheDocs, EveryStatedRangeIsTheDataTypesRange) {
  TempFolder folder;
  const std::string source = VELLORAN_SOURCE_DIR;
  // The numbers are indexes into DataTypes. A type in none of these groups passes the last loop
  // only if its IsReference is set, so a new numeric type has to join a group and be stated in all
  // three texts.
  const std::vector<DataType> unsignedByte = {0, 4}, signedByte = {1}, twoByte = {2, 5, 6, 7},
                              twoByteUpTo255 = {8, 9};
  const std::vector<Text> texts = {
      {"--help",
       Collapsed(RunProgram(folder.Path(), {"--help"}).Out),
       {{"Unsigned byte and owner {min} to {max};", unsignedByte, Range::Stored},
        {"signed byte {min} to {max};", signedByte, Range::Stored},
        {"2-byte, command, movement type and weapon type {min} to {max};", twoByte, Range::Stored},
        {"structure and unit {min} to {max} (", twoByteUpTo255, Range::Stored},
        {"(the editor's dialog takes {min} to {max})", twoByteUpTo255, Range::Dialog}}},
      {"README.md",
       Collapsed(FileText(source + "/README.md")),
       {{"{min} to {max} for unsigned bytes and owners,", unsignedByte, Range::Stored},
        {"{min} to {max} for signed bytes,", signedByte, Range::Stored},
        {"{min} to {max} for the two-byte, command, movement and weapon types,", twoByte,
         Range::Stored},
        {"{min} to {max} for the two-byte structure and unit types", twoByteUpTo255, Range::Stored},
        {"(which the editor's dialog enters as {min} to {max})", twoByteUpTo255, Range::Dialog}}},
      {"docs/velloran.1",
       Collapsed(FileText(source + "/docs/velloran.1")),
       {{"{min} to {max} (unsigned byte, owner)", unsignedByte, Range::Stored},
        {"{min} to {max} (signed byte)", signedByte, Range::Stored},
        {"{min} to {max} (2-byte, command, movement type, weapon type)", twoByte, Range::Stored},
        {"{min} to {max} (structure and unit,", twoByteUpTo255, Range::Stored},
        {"which the edit dialog takes as {min} to {max} only)", twoByteUpTo255, Range::Dialog},
        {"unsigned byte and owner {min} to {max};", unsignedByte, Range::Dialog},
        {"signed byte {min} to {max};", signedByte, Range::Dialog},
        {"2-byte, command, movement type and weapon type {min} to {max};", twoByte, Range::Dialog},
        {"structure and unit {min} to {max}, stored in two bytes;", twoByteUpTo255, Range::Dialog},
        {"2-byte ({min},{max})", {2}, Range::Dialog}}},
  };
  for (const Text& text : texts) {
    SCOPED_TRACE(text.Name);
    ASSERT_FALSE(text.Body.empty());
    // Started afresh for each text, so one text cannot rely on a range stated in another.
    std::vector<bool> stated(DataTypeCount, false);
    for (const Statement& s : text.Statements) {
      SCOPED_TRACE(s.Phrase);
      int32_t min = Low(s.Types.front(), s.Kind);
      int32_t max = High(s.Types.front(), s.Kind);
      for (DataType type : s.Types) {
        EXPECT_EQ(Low(type, s.Kind), min) << "type " << type << " no longer shares the range";
        EXPECT_EQ(High(type, s.Kind), max) << "type " << type << " no longer shares the range";
        // Dialog statements do not count here, so a text that gives only a type's dialog range
        // still fails below.
        if (s.Kind == Range::Stored) stated[static_cast<size_t>(type)] = true;
      }
      std::string phrase = Filled(s.Phrase, min, max);
      EXPECT_NE(text.Body.find(phrase), std::string::npos) << "not found: " << phrase;
    }
    // Every numeric type's stored range is stated once its text states any.
    for (DataType type = 0; type < DataTypeCount; ++type) {
      if (!DataTypes[type].IsReference) {
        EXPECT_TRUE(stated[static_cast<size_t>(type)]) << type;
      }
    }
  }
}

}  // namespace
