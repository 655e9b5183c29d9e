// Every way the command line can be wrong: a clear message, exit code 2, and not one byte of
// the game file changed.

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "cli_fixture.hpp"

namespace {

// Runs the program on a synthetic game file with faulty rows, options and arguments, and checks
// the exit code, the text on standard error and the file's bytes afterwards. The parameterized
// suites feed tables of cases through one body each, while the plain tests cover faults that need
// a prepared file, a folder or a generated input. The fixture writes image_ to disk before a test
// starts, so image_ doubles as the expected content: a test that alters the file must alter image_
// too or compare with its own copy. Refused input usually carries a valid change as well, because
// a program that wrote before it had checked everything would then leave a visible difference.
constexpr const char* Header = "section,section_name,option,option_name,value\n";

struct BadInput {
  // Becomes the test's name through the lambda at the end of the instantiation, so it must be
  // unique in its table and hold only letters, digits and underscores, as GoogleTest demands.
  const char* Name;
  std::string Input;    // for --apply -
  const char* Message;  // part of the one line on standard error
};

// GoogleTest builds a new fixture object for each case, so SetUp gives every input a fresh game
// file and no case depends on the one before it.
class CliBadApply : public CliTest, public ::testing::WithParamInterface<BadInput> {};

TEST_P(CliBadApply, IsRefusedWithAMessageAndNothingWritten) {
  // A valid change first, so that a partial write would show.
  std::string input = GetParam().Input;
  ProgramRun run = Run({"--apply", "-"}, input);
  EXPECT_EQ(run.Code, 2);
  EXPECT_NE(run.Err.find(GetParam().Message), std::string::npos) << run.Err;
  // The first newline must also be the last character, which means exactly one line. With nothing
  // on standard error both sides would wrap to npos and agree, so it is the message check above
  // that rejects silence.
  EXPECT_EQ(run.Err.find('\n'), run.Err.size() - 1) << run.Err;
  EXPECT_EQ(run.Out, "");
  EXPECT_EQ(GameBytes(), image_);
}

// The file holds 50 in this cell, so the row is a real change. Being a std::string, it also lets
// Header + Good compile, where Header plus a literal would be a sum of two pointers.
const std::string Good = "0,Carryall,6,Hit points,51\n";

INSTANTIATE_TEST_SUITE_P(
    Inputs, CliBadApply,
    ::testing::Values(
        BadInput{"UnclosedQuote", Header + Good + "1,\"'Thopter,6,Hit points,2\n",
                 "line 3: a quoted field is never closed"},
        BadInput{"StrayQuote", Header + Good + "1,Th\"opter,6,Hit points,2\n",
                 "line 3: a quote inside an unquoted field"},
        BadInput{"UnknownColumn", "section,option,value,notes\n0,6,51,x\n",
                 "line 1: unknown column 'notes'"},
        BadInput{"NoValueColumn", "section,option\n0,6\n", "line 1: no column 'value'"},
        BadInput{"FieldCount", Header + Good + "1,'Thopter,6,Hit points\n",
                 "line 3: 4 fields, the header has 5"},
        BadInput{"SectionIndex", Header + Good + "27,Frigate,6,Hit points,1\n",
                 "line 3: no record 27 (indexes 0 to 26)"},
        BadInput{"OptionIndex", "section,option,value\n0,6,51\n0,47,1\n",
                 "line 3: no option 47 (indexes 0 to 46)"},
        BadInput{"SectionName", Header + Good + "1,Carryall,6,Hit points,2\n",
                 "line 3: record name 'Carryall' is not ''Thopter'"},
        BadInput{"OptionName", Header + Good + "1,'thopter,6,Cost,2\n",
                 "line 3: option name 'Cost' is not 'Hit points'"},
        BadInput{"TooLarge", Header + Good + "1,'Thopter,6,Hit points,32768\n",
                 "line 3: 'Thopter, Hit points: 32768 is out of range (-32768 to 32767)"},
        BadInput{"TooSmallByte", Header + Good + "1,'Thopter,15,Upgrades needed,-129\n",
                 "-129 is out of range (-128 to 127)"},
        BadInput{"NotANumber", Header + Good + "1,'Thopter,6,Hit points,12a\n",
                 "'12a' is no number (-32768 to 32767)"},
        BadInput{"EmptyValue", Header + Good + "1,'Thopter,6,Hit points,\n", "'' is no number"},
        BadInput{"BadReference", Header + Good + "1,'Thopter,1,Name code ref.,32EC8G\n",
                 "'32EC8G' is no reference"},
        BadInput{"LongReference", Header + Good + "1,'Thopter,1,Name code ref.,0x132EC8500\n",
                 "'0x132EC8500' is no reference"},
        BadInput{"GivenTwice", Header + Good + "0,Carryall,6,Hit points,52\n",
                 "line 3: Carryall, Hit points given again with another value (51, then 52)"},
        BadInput{"MalformedJson", "[{\"section\":0,\"option\":6,\"value\":51},\n{\"section\":1,",
                 "malformed JSON: parse error at line 2"},
        BadInput{"JsonNotAnArray", "{\"section\":0}", "the JSON input is not an array"},
        BadInput{"JsonNumberForAReference",
                 "[{\"section\":0,\"option\":6,\"value\":51},{\"section\":1,\"option\":1,"
                 "\"value\":12345678}]",
                 "element 1: 'Thopter, Name code ref. takes a string of hex digits"},
        BadInput{"JsonMissingKey",
                 "[{\"section\":0,\"option\":6,\"value\":51},{\"section\":1,\"value\":5}]",
                 "element 1: no key 'option'"},
        BadInput{"JsonNameMismatch",
                 "[{\"section\":0,\"option\":6,\"value\":51},{\"section\":1,\"option\":6,"
                 "\"option_name\":\"Speed\",\"value\":5}]",
                 "element 1: option name 'Speed' is not 'Hit points'"},
        BadInput{"Empty", "", "the input holds no header row"},
        BadInput{"OnlyEmptyRows", ";;;\n;;;\n", "the input holds no header row"},
        BadInput{"TextUnderNoColumnName", "section,option,value,,\n0,6,51,,\n1,6,2,,x\n",
                 "line 3: cell 5 holds text, but its column has no name in the header"},
        BadInput{"Utf16WithoutMark", Utf16Bytes(u"section,option,value\n0,6,51\n", true),
                 "UTF-16 text without a byte order mark"},
        BadInput{"Utf16BigEndianWithoutMark", Utf16Bytes(u"section,option,value\n", false),
                 "UTF-16 text without a byte order mark"},
        BadInput{"Utf16LoneSurrogate",
                 Utf16Bytes(u"\uFEFFsection,option,value\n0,6,", true) + std::string("\x00\xD8", 2),
                 "line 2: a lone UTF-16 surrogate"},
        BadInput{"Utf16OddLength", Utf16Bytes(u"\uFEFFsection", true) + "s",
                 "UTF-16 text of an odd number of bytes"}),
    [](const auto& param) { return std::string(param.param.Name); });

// The cut leaves records 0 to 10 whole. Record 0 can therefore be written but Frigate, record 26,
// cannot, and one unreachable value must refuse the whole command, the reachable change included.
TEST_F(CliTest, AChangedValuePastTheEndOfAShortFileIsRefused) {
  // ShortImage works on a copy, so image_ keeps its full length and the final comparison has to
  // use shortImage.
  std::vector<unsigned char> shortImage = ShortImage(image_);
  WriteGame(shortImage);
  ProgramRun run = Run({"--set", "0", "6", "51", "--set", "frigate", "hit points", "5"});
  EXPECT_EQ(run.Code, 2);
  EXPECT_NE(run.Err.find("Frigate, Hit points lies past the end of the file"), std::string::npos)
      << run.Err;
  EXPECT_EQ(GameBytes(), shortImage);
}

struct BadSet {
  const char* Name;
  // Appended to the same command line, so a case can clash with the first --set as well as be
  // wrong by itself.
  std::vector<std::string> Arguments;  // after a valid --set 0 6 51
  const char* Message;
};

class CliBadSet : public CliTest, public ::testing::WithParamInterface<BadSet> {};

// Unlike the --apply suite, this one does not require the message to be a single line.
TEST_P(CliBadSet, IsRefusedWithAMessageAndNothingWritten) {
  // Would turn 50 into 51 if it were applied before the later arguments had been checked.
  std::vector<std::string> args = {"--set", "0", "6", "51"};
  args.insert(args.end(), GetParam().Arguments.begin(), GetParam().Arguments.end());
  ProgramRun run = Run(args);
  EXPECT_EQ(run.Code, 2);
  EXPECT_NE(run.Err.find(GetParam().Message), std::string::npos) << run.Err;
  EXPECT_EQ(run.Out, "");
  EXPECT_EQ(GameBytes(), image_);
}

// A partial name is refused when several names fit: "sonic" fits both Sonic Tank and Sonic Blast,
// and the message lists them. "-1" is no index and is reported as an unknown name. The case Twice
// is a valid change in itself and fails only because the test body has already set the same cell
// to 51. Messages are matched as substrings, so a long list of names needs only its beginning
// here.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CliBadSet,
    ::testing::Values(
        BadSet{"UnknownRecord",
               {"--set", "ornithopter", "cost", "1"},
               "no record named 'ornithopter'; records: Carryall, 'Thopter, Infantry"},
        BadSet{"AmbiguousRecord",
               {"--set", "sonic", "cost", "1"},
               "record 'sonic' is ambiguous: Sonic Tank, Sonic Blast"},
        BadSet{"AmbiguousOption",
               {"--set", "0", "sidebar", "1"},
               "option 'sidebar' is ambiguous: Sidebar icon gfxID, Sidebar command #1"},
        BadSet{"OptionIndex", {"--set", "0", "-1", "1"}, "no option named '-1'"},
        BadSet{"OutOfRange", {"--set", "0", "owner", "256"}, "256 is out of range (0 to 255)"},
        BadSet{"Reference", {"--set", "0", "1", "32 EC 85 0"}, "'32 EC 85 0' is no reference"},
        BadSet{"ReferenceSpaces", {"--set", "0", "1", "32E C8500"}, "is no reference"},
        BadSet{"Twice",
               {"--set", "carryall", "hit points", "52"},
               "given again with another value (51, then 52)"}),
    [](const auto& param) { return std::string(param.param.Name); });

TEST_F(CliTest, AFileThatDoesNotLookLikeTheUnitTableIsNotWrittenWithoutForce) {
  // Option 1 is the four-byte name reference. Zeroing it in records 0 to 13 leaves 27 - 14 = 13
  // that resolve, the count the message must give. The change is made in image_ itself, so later
  // comparisons expect the damaged table.
  for (int32_t r = 0; r < 14; ++r) PutLittleEndian(image_, SyntheticOptionOffset(r, 1), 0, 4);
  WriteGame(image_);
  ProgramRun run = Run({"--set", "0", "6", "51"});
  EXPECT_EQ(run.Code, 2);
  EXPECT_EQ(run.Err,
            "velloran: \"DUNE2.EXE\" does not look like the unit table: 13 of 27 name references "
            "resolve to a text; nothing written (--force writes all the same)\n");
  EXPECT_EQ(GameBytes(), image_);
  // Nothing to write needs no guard; --force writes.
  EXPECT_EQ(Run({"--set", "0", "6", "50"}).Code, 0);
  EXPECT_EQ(Run({"--force", "--set", "0", "6", "51"}).Code, 0);
  // Patches the two bytes of record 0, option 6 in the expected image, so the comparison proves
  // that the forced write changed this value and left the zeroed references as they were.
  PutLittleEndian(image_, SyntheticOptionOffset(0, 6), 51, 2);
  EXPECT_EQ(GameBytes(), image_);
}

struct Usage {
  std::vector<std::string> Arguments;
  const char* Message;
};

// The text is compared whole, not searched, so any change to the wording or to the help hint has
// to be made here too.
TEST_F(CliTest, UsageErrorsNameTheProblemAndPointToHelp) {
  const Usage cases[] = {
      {{"--bogus"}, "unrecognized option '--bogus'"},
      {{"-x", "--dump"}, "unrecognized option '-x'"},
      {{"DUNE2.EXE", "other.exe"}, "extra operand 'other.exe'"},
      {{"--set", "0", "6", "1", "DUNE2.EXE", "other.exe"}, "extra operand 'other.exe'"},
      {{"--set", "0", "6"}, "option '--set' takes SECTION OPTION VALUE"},
      {{"--apply"}, "option '--apply' requires an argument"},
      {{"--format", "csv"}, "--format goes with --dump"},
      {{"--dump", "--format", "xml"}, "unknown format 'xml' (csv or json)"},
      {{"--dump", "--apply", "x.csv"}, "--dump, --set and --apply exclude one another"},
      {{"--values", "--dump"}, "--values is for the interactive editor"},
      {{"--force"}, "--force goes with --set, --apply or --changed-from"},
  };
  for (const Usage& c : cases) {
    // Reads the first argument, so a case with an empty argument list must not be added to the
    // table.
    SCOPED_TRACE(c.Arguments[0]);
    ProgramRun run = Run(c.Arguments);
    EXPECT_EQ(run.Code, 2);
    EXPECT_EQ(run.Err, std::string("velloran: ") + c.Message + "\nTry 'velloran --help'.\n");
    EXPECT_EQ(run.Out, "");
  }
  EXPECT_EQ(GameBytes(), image_);
}

TEST_F(CliTest, AnUnreadableApplyInputIsAnInputError) {
  // Gives a path that exists but cannot be read as a file, the counterpart to none.csv, which is
  // not created at all.
  std::filesystem::create_directory(folder_.File("folder.csv"));
  // The system's own words for why, as the Windows program under wine gives them too.
  const std::pair<const char*, const char*> cases[] = {
#ifdef VELLORAN_UNDER_WINE
      {"none.csv", "File not found. (error 2)"},
      {"folder.csv", "Access denied. (error 5)"},
#else
      {"none.csv", "No such file or directory (error 2)"},
      {"folder.csv", "Is a directory (error 21)"},
#endif
  };
  for (const auto& [name, reason] : cases) {
    ProgramRun run = Run({"--apply", name});
    EXPECT_EQ(run.Code, 2);
    EXPECT_EQ(run.Err, std::string("velloran: cannot read \"") + name + "\": " + reason + "\n");
  }
  EXPECT_EQ(GameBytes(), image_);
}

// Inputs with several faults: every fault is named with its input and line in one run, and
// nothing is written.
struct ManyFaults {
  const char* Name;
  std::string Input;               // for --apply -
  // In the order the program prints them, which need not be the order of the input lines. The
  // count must match exactly, while each text may stop early.
  std::vector<std::string> Lines;  // the start of each line on standard error
};

// Splits at newlines and keeps empty lines, but drops text after the last newline: "a\nb\n" gives
// two lines, "a\nb" only the first. Empty text gives an empty list.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

class CliManyFaults : public CliTest, public ::testing::WithParamInterface<ManyFaults> {};

TEST_P(CliManyFaults, AreReportedTogetherAndNothingIsWritten) {
  ProgramRun run = Run({"--apply", "-"}, GetParam().Input);
  EXPECT_EQ(run.Code, 2);
  std::vector<std::string> lines = LinesOf(run.Err);
  // Must stop the test on a mismatch, since the loop below uses one index for both lists.
  ASSERT_EQ(lines.size(), GetParam().Lines.size()) << run.Err;
  // The 10 is the length of the prefix "velloran: ". Each line is cut to the prefix plus the
  // expected text, so whatever follows is ignored, and a line that is too short simply compares
  // unequal.
  for (size_t i = 0; i < lines.size(); ++i)
    EXPECT_EQ(lines[i].substr(0, 10 + GetParam().Lines[i].size()),
              "velloran: " + GetParam().Lines[i]);
  EXPECT_EQ(run.Out, "");
  EXPECT_EQ(GameBytes(), image_);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, CliManyFaults,
    ::testing::Values(
        ManyFaults{
            "CsvRows",
            Header + Good + "27,Frigate,6,Hit points,1\n" + Good +
                "1,'Thopter,6,Hit points,99999999999999999999\n" + "2,Infantry,6,Speed,4\n" +
                "0,Carryall,6,Hit points,52\n" + "3,Troopers,ammo,x,1\n",
            {"standard input line 3: no record 27 (indexes 0 to 26)",
             "standard input line 5: 'Thopter, Hit points: 99999999999999999999 is out of range "
             "(-32768 to 32767)",
             "standard input line 6: option name 'Speed' is not 'Hit points'; the input "
             "was made for another layout",
             "standard input line 7: Carryall, Hit points given again with another value "
             "(51, then 52)",
             "standard input line 8: no option named 'ammo'; options: Short name ID, "}},
        ManyFaults{"CsvStructure",
                   std::string(Header) + "1,Th\"opter,6,Hit points,2\n" + "0,Carryall,6\n" +
                       "\"0\"x,Carryall,6,Hit points,2\n" + Good + "0,\"Carryall\n,6,Hit points,\n",
                   {"standard input line 2: a quote inside an unquoted field",
                    "standard input line 3: 3 fields, the header has 5",
                    "standard input line 4: text after a closing quote",
                    "standard input line 6: a quoted field is never closed"}},
        ManyFaults{"JsonElements",
                   R"([{"section":0,"option":6,"value":51},
{"section":1,"value":5},
{"section":"ornithopter","option":6,"value":1}, 7,
{"section":1,"option":1,"value":12345678,"section":2},
{"value":true,"text":null}])",
                   {"standard input line 2, element 1: no key 'option'",
                    "standard input line 3, element 3: not an object",
                    "standard input line 4, element 4: key 'section' given twice",
                    "standard input line 5, element 5: 'value' must be a whole number or a "
                    "string, not a boolean",
                    "standard input line 5, element 5: no keys 'section', 'option'",
                    "standard input line 3, element 2: no record named 'ornithopter'"}},
        ManyFaults{"JsonSyntaxAfterRows",
                   "[{\"section\":0,\"option\":6,\"value\":\"x\"},\n{\"section\":1,]",
                   {"standard input: malformed JSON: parse error at line 2, column 14",
                    "standard input line 1, element 0: Carryall, Hit points: 'x' is no number"}}),
    [](const auto& param) { return std::string(param.param.Name); });

// The limit counts faults, not input lines: 130 bad rows give 100 messages and one closing line
// for the other 30, hence 101 lines. All rows name the same cell, yet the expected first message
// is about the value that is no number.
TEST_F(CliTest, AHundredFaultsAreShownAndTheRestCounted) {
  std::string input = "section,option,value\n";
  for (int i = 0; i < 130; ++i) input += "0,6,x" + std::to_string(i) + "\n";
  ProgramRun run = Run({"--apply", "-"}, input);
  EXPECT_EQ(run.Code, 2);
  std::vector<std::string> lines = LinesOf(run.Err);
  ASSERT_EQ(lines.size(), 101u) << run.Err;
  EXPECT_EQ(lines[0],
            "velloran: standard input line 2: Carryall, Hit points: 'x0' is no number "
            "(-32768 to 32767)");
  EXPECT_EQ(lines[99].substr(0, 34), "velloran: standard input line 101:");
  EXPECT_EQ(lines[100], "velloran: and 30 more");
  EXPECT_EQ(GameBytes(), image_);
}

}  // namespace
