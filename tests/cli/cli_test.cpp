// The command-line modes on real files: the dump's contents, round trips through --apply,
// --set at the ends of every data type's range, and the choice of the game file.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli_fixture.hpp"
#include "velloran/table_model.hpp"
#include "velloran/tables.hpp"

namespace {

// Runs the program on a synthetic game file in a temporary folder and compares its output and the
// file's bytes with expectations worked out here. image_ is the model of the file: a test either
// edits it and writes it out before a run, or makes the expected change in it after a run and
// compares the whole file, so a stray write anywhere shows. Dumps are parsed, edited and fed back
// through --apply to prove that the two modes fit together. The later tests cover how the game
// file is chosen, locks held by other programs, and the help and version texts.
constexpr const char* Header =
    "section,section_name,option,option_name,type,offset,bytes,value,text\n";

// The dump's UTF-8 of cells, from the code page's glyphs written out here: printable ASCII is
// itself, and the few other bytes the tests place have their glyphs listed.
std::string Glyphs(const std::string& cells) {
  struct Glyph {
    unsigned char Cell;
    const char* Utf8;
  };
  const Glyph others[] = {
      {0x01, "\u263A"},  // white smiling face
      {0x1B, "\u2190"},  // leftwards arrow
      {0xDB, "\u2588"},  // full block
  };
  std::string utf8;
  for (unsigned char c : cells) {
    if (c >= 0x20 && c < 0x7F) {
      utf8 += static_cast<char>(c);
      continue;
    }
    const Glyph* found = nullptr;
    for (const Glyph& g : others)
      if (g.Cell == c) found = &g;
    EXPECT_NE(found, nullptr) << "no glyph listed for byte " << int{c};
    if (found != nullptr) utf8 += found->Utf8;
  }
  return utf8;
}

// The value the dump should show for an option, decoded from the image independently.
nlohmann::json ExpectedValue(const std::vector<unsigned char>& image, int32_t r, int32_t k) {
  int32_t at = SyntheticOptionOffset(r, k);
  auto byte = [&](int32_t i) -> uint32_t {
    return at + i < static_cast<int32_t>(image.size()) ? image[at + i] : 0;
  };
  switch (SyntheticLayout[k].Type) {
    case 0:
    case 4:
      return byte(0);
    case 1:
      return static_cast<int8_t>(byte(0));
    case 8:
    case 9:
      return byte(0) | byte(1) << 8;
    case 3: {
      char hex[9];
      std::snprintf(hex, sizeof hex, "%02X%02X%02X%02X", byte(3), byte(2), byte(1), byte(0));
      return std::string(hex);
    }
    default:
      return static_cast<int16_t>(byte(0) | byte(1) << 8);
  }
}

TEST_F(CliTest, JsonDumpHoldsEveryOptionOfEveryRecordDecodedFromTheFile) {
  // A text with a comma, a quote and control bytes, so that escaping and glyphs show.
  PointReference(image_, 5, WsaRefOption, {'a', ',', '"', 'b', 1, 0x1B, 0xDB});
  PutLittleEndian(image_, SyntheticOptionOffset(4, 12), 0xFFFF, 2);  // a stored 65535
  WriteGame(image_);
  ProgramRun run = Run({"--dump", "--format", "json"});
  ASSERT_EQ(run.Code, 0) << run.Err;
  EXPECT_EQ(run.Err, "");
  nlohmann::json rows = nlohmann::json::parse(run.Out);
  ASSERT_EQ(rows.size(), 27u * 47u);
  for (int32_t r = 0; r < 27; ++r) {
    for (int32_t k = 0; k < 47; ++k) {
      const nlohmann::json& row = rows[static_cast<size_t>(r * 47 + k)];
      ASSERT_EQ(row["section"], r);
      ASSERT_EQ(row["option"], k);
      ASSERT_EQ(row["offset"], SyntheticOptionOffset(r, k));
      ASSERT_EQ(row["value"], ExpectedValue(image_, r, k)) << r << " " << k;
      if (SyntheticLayout[k].Type == 3)
        ASSERT_EQ(row["text"], Glyphs(ExpectedRefText(image_, r, k))) << r << " " << k;
      else
        ASSERT_TRUE(row["text"].is_null());
    }
  }
  const nlohmann::json& first = rows[0];
  std::vector<std::string> keys;
  nlohmann::ordered_json inOrder = nlohmann::ordered_json::parse(run.Out)[0];
  for (auto it = inOrder.begin(); it != inOrder.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"section", "section_name", "option", "option_name",
                                            "type", "offset", "bytes", "value", "text"}));
  EXPECT_EQ(first["section_name"], "Carryall");
  EXPECT_EQ(first["option_name"], "Short name ID");
  EXPECT_EQ(first["type"], "2-byte");
  EXPECT_EQ(first["bytes"], "64 00");
  EXPECT_EQ(rows[1]["text"], std::string(LongNameText).substr(0, 18));
  EXPECT_EQ(rows[3]["text"], "<no reference>");
  EXPECT_EQ(rows[47 + 3]["text"], "<invalid ref>");
  EXPECT_EQ(rows[5 * 47 + 3]["text"], "a,\"b\u263A\u2190\u2588");
  EXPECT_EQ(rows[4 * 47 + 12]["value"], 65535);
  EXPECT_EQ(rows[4 * 47 + 12]["type"], "structure");
}

TEST_F(CliTest, CsvDumpQuotesFieldsAsRfc4180AndEndsLinesInLf) {
  PointReference(image_, 5, WsaRefOption, {'a', ',', '"', 'b', '\r', '\n'});
  WriteGame(image_);
  ProgramRun run = Run({"--dump"});
  ASSERT_EQ(run.Code, 0) << run.Err;
  ASSERT_EQ(run.Out.substr(0, std::string(Header).size()), Header);
  // The table starts at 195760 and the first option takes two bytes, so the second lies at 195762.
  EXPECT_NE(run.Out.find("\n0,Carryall,1,Name code ref.,4-byte,195762,"), std::string::npos);
  // CR and LF of the text become their glyphs, so the quoted field stays on one line.
  EXPECT_NE(run.Out.find(",\"a,\"\"b\u266A\u25D9\"\n"), std::string::npos);
  EXPECT_EQ(run.Out.find('\r'), std::string::npos);
  int lines = 0;
  // One header and 27 * 47 = 1269 rows make 1270 line ends. A line end let through from a text
  // would raise the count.
  for (char c : run.Out) lines += c == '\n';
  EXPECT_EQ(lines, 1 + 27 * 47);
}

struct RoundTrip {
  const char* Name;
  // Whether the game file is first cut off inside the unit table.
  bool Short;
  const char* Format;
};

class CliRoundTrip : public CliTest, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(CliRoundTrip, ADumpAppliedToItsOwnFileChangesNoByte) {
  if (GetParam().Short) WriteGame(ShortImage(image_));
  // Read back from the file instead of taken from image_, because the short cases have replaced
  // it.
  std::vector<unsigned char> before = GameBytes();
  ProgramRun dump = Run({"--dump", "--format", GetParam().Format});
  ASSERT_EQ(dump.Code, 0) << dump.Err;
  ProgramRun apply = Run({"--apply", "-"}, dump.Out);
  EXPECT_EQ(apply.Code, 0) << apply.Err;
  // In a short file this also covers options past the end: the dump shows them as zeros, and
  // applying those zeros must not count as a change or be refused.
  EXPECT_EQ(apply.Out, "0 values changed\n");
  EXPECT_EQ(GameBytes(), before);
}

INSTANTIATE_TEST_SUITE_P(Files, CliRoundTrip,
                         ::testing::Values(RoundTrip{"DemoCsv", false, "csv"},
                                           RoundTrip{"DemoJson", false, "json"},
                                           RoundTrip{"ShortCsv", true, "csv"},
                                           RoundTrip{"ShortJson", true, "json"}),
                         [](const auto& param) { return std::string(param.param.Name); });

// The file ends one byte into Hit points of record 11: that value and every one after it are
// cut short, shown with the bytes there are and no value, never with made-up bytes.
TEST_F(CliTest, ShortFileDumpShowsValuesCutShortWithNoValue) {
  std::vector<unsigned char> cut = image_;
  cut.resize(static_cast<size_t>(SyntheticOptionOffset(11, 6) + 1));
  WriteGame(cut);
  char present[3];
  std::snprintf(present, sizeof present, "%02X", cut.back());
  ProgramRun json = Run({"--dump", "--format", "json"});
  ASSERT_EQ(json.Code, 0) << json.Err;
  nlohmann::json rows = nlohmann::json::parse(json.Out);
  EXPECT_EQ(rows[11 * 47 + 5]["value"], GetLittleEndian(cut, SyntheticOptionOffset(11, 5), 2));
  EXPECT_EQ(rows[11 * 47 + 6]["bytes"], std::string(present) + " --");
  EXPECT_TRUE(rows[11 * 47 + 6]["value"].is_null());
  EXPECT_EQ(rows[26 * 47 + 1]["bytes"], "-- -- -- --");
  EXPECT_TRUE(rows[26 * 47 + 1]["value"].is_null());
  EXPECT_TRUE(rows[26 * 47 + 1]["text"].is_null());
  int after = 27 * 47 - (11 * 47 + 6);
  EXPECT_NE(json.Err.find("ends inside the unit table: " + std::to_string(after) +
                          " values are cut short and shown with no value\n"),
            std::string::npos)
      << json.Err;
  ProgramRun csv = Run({"--dump"});
  EXPECT_NE(csv.Out.find("\n11,Devastator,6,Hit points,2-byte," +
                         std::to_string(SyntheticOptionOffset(11, 6)) + "," + present + " --,,\n"),
            std::string::npos)
      << csv.Out.substr(0, 200);
  EXPECT_NE(csv.Out.find("\n26,Frigate,1,Name code ref.,4-byte,"), std::string::npos);
  EXPECT_NE(csv.Out.find(",-- -- -- --,,\n"), std::string::npos);
}

// Another file whose every value in the dialog's range differs from the demo file's.
std::vector<unsigned char> OtherImage(const std::vector<unsigned char>& image) {
  std::vector<unsigned char> other = image;
  for (int32_t r = 0; r < 27; ++r) {
    for (int32_t k = 0; k < 47; ++k) {
      int32_t at = SyntheticOptionOffset(r, k);
      if (SyntheticLayout[k].Type == 3) {
        PutLittleEndian(other, at, ReferenceTo(SyntheticTextPool + r), 4);
      } else if (SyntheticLayout[k].Type != 8 || GetLittleEndian(image, at, 2) <= 255) {
        other[at] = static_cast<unsigned char>(other[at] ^ 0x01);
      }
    }
  }
  for (int i = 0; i < 100; ++i) other[static_cast<size_t>(i)] = 0xAA;
  return other;
}

// A repeated --format is no error: the last one counts, in every spelling of the option.
TEST_F(CliTest, TheLastFormatCounts) {
  std::string csv = Run({"--dump"}).Out;
  std::string json = Run({"--dump", "--format", "json"}).Out;
  // Both spellings, --format=json and --format csv, appear in each run in opposite roles, and the
  // second run also puts one before --dump.
  EXPECT_EQ(Run({"--dump", "--format=json", "--format", "csv"}).Out, csv);
  ProgramRun run = Run({"--format", "csv", "--dump", "--format=json"});
  EXPECT_EQ(run.Code, 0) << run.Err;
  EXPECT_EQ(run.Out, json);
}

TEST_F(CliTest, ADumpOfOneFileAppliedToAnotherMakesItsTableEqualAndLeavesTheRest) {
  for (const char* format : {"csv", "json"}) {
    SCOPED_TRACE(format);
    // The pass before left the marked file behind, so the demo file has to be put back before it
    // is dumped again.
    WriteGame(image_);
    ProgramRun dumpA = Run({"--dump", "--format", format});
    ASSERT_EQ(dumpA.Code, 0);
    std::vector<unsigned char> other = OtherImage(image_);
    WriteGame(other);
    ProgramRun apply = Run({"--apply", "-"}, dumpA.Out);
    ASSERT_EQ(apply.Code, 0) << apply.Err;
    EXPECT_NE(apply.Out, "0 values changed\n");
    EXPECT_EQ(Run({"--dump", "--format", format}).Out, dumpA.Out);
    // The table must equal the demo file's, while the first 100 bytes keep the mark OtherImage
    // set.
    std::vector<unsigned char> expected = image_;
    for (int i = 0; i < 100; ++i) expected[static_cast<size_t>(i)] = 0xAA;
    EXPECT_EQ(GameBytes(), expected);
  }
}

TEST_F(CliTest, EditingOneValueOfTheDumpChangesExactlyThatOptionsBytes) {
  std::string csv = Run({"--dump"}).Out;
  // The leading line end ties the match to the start of a row.
  std::string row = "\n3,Troopers,9,Cost,2-byte,";
  size_t at = csv.find(row);
  ASSERT_NE(at, std::string::npos);
  size_t lineEnd = csv.find('\n', at + 1);
  // The text cell of this option is empty, so the row ends in "250," and the last comma stands
  // after the value. The comma before that one stands ahead of it, and the value starts one
  // further. This would not hold for a row whose text contains commas.
  size_t valueStart = csv.rfind(',', csv.rfind(',', lineEnd - 1) - 1) + 1;
  csv.replace(valueStart, csv.find(',', valueStart) - valueStart, "-2");
  ProgramRun apply = Run({"--apply", "-"}, csv);
  ASSERT_EQ(apply.Code, 0) << apply.Err;
  EXPECT_EQ(apply.Out, "Troopers, Cost: 250 -> -2\n1 value changed\n");
  // -2 is 0xFFFE in two bytes, stored as FE FF.
  PutLittleEndian(image_, SyntheticOptionOffset(3, 9), 0xFFFE, 2);
  EXPECT_EQ(GameBytes(), image_);
}

// Standard input is taken as bytes: CRLF line ends as a spreadsheet may save them, and a
// Ctrl+Z in the ignored comment column, which a text-mode read on Windows takes for the end.
TEST_F(CliTest, ApplyReadsStandardInputAsBytes) {
  // The row with the Ctrl+Z sets 50, which the file already holds. The one change reported comes
  // from the row after it, so it appears only if reading went on past that byte.
  std::string input =
      "section,option,Comment,value\r\n"
      "0,6,\"\x1a\",50\r\n"
      "3,9,,80\r\n";
  ProgramRun apply = Run({"--apply", "-"}, input);
  ASSERT_EQ(apply.Code, 0) << apply.Err;
  EXPECT_EQ(apply.Out, "Troopers, Cost: 250 -> 80\n1 value changed\n");
  PutLittleEndian(image_, SyntheticOptionOffset(3, 9), 80, 2);
  EXPECT_EQ(GameBytes(), image_);
}

// One option of every data type of the unit layout, with the ends of its range.
struct RangeEnd {
  // A name in any case, the start of a name if only one option fits, or an index.
  const char* Option;
  int32_t Index;
  const char* Value;
  uint32_t Stored;  // the option's bytes afterwards, little-endian
  // The value as the JSON dump gives it afterwards, a number in decimal or a reference as eight
  // digits.
  const char* Shown;
};

TEST_F(CliTest, SetWritesEveryDataTypesRangeEndsAsTheDialogDoes) {
  const RangeEnd cases[] = {
      {"unknown 015", 14, "0", 0x00, "0"},                     // unsigned byte
      {"Unknown 015", 14, "255", 0xFF, "255"},                 //
      {"upgrades needed", 15, "-128", 0x80, "-128"},           // signed byte
      {"UPGRADES NEEDED", 15, "127", 0x7F, "127"},             //
      {"hit points", 6, "-32768", 0x8000, "-32768"},           // 2-byte
      {"6", 6, "32767", 0x7FFF, "32767"},                      //
      {"owner", 24, "255", 0xFF, "255"},                       // owner
      {"sidebar command #1", 16, "-32768", 0x8000, "-32768"},  // command
      {"movement", 32, "32767", 0x7FFF, "32767"},              // movement type (a unique prefix)
      {"weapon type", 45, "-1", 0xFFFF, "-1"},                 // weapon type
      {"prerequisites", 12, "255", 0x00FF, "255"},             // structure
      {"prerequisites", 12, "0", 0x0000, "0"},                 //
      {"name code ref.", 1, "00 00 00 00", 0, "00000000"},     // reference
      {"name code ref.", 1, "ffeeDDcc", 0xFFEEDDCC, "FFEEDDCC"},
  };
  for (const RangeEnd& c : cases) {
    SCOPED_TRACE(std::string(c.Option) + " " + c.Value);
    ProgramRun run = Run({"--force", "--set", "sonic tank", c.Option, c.Value});
    ASSERT_EQ(run.Code, 0) << run.Err;
    EXPECT_NE(run.Out.find("Sonic Tank, "), std::string::npos) << run.Out;
    PutLittleEndian(image_, SyntheticOptionOffset(12, c.Index), c.Stored,
                    SyntheticLayout[c.Index].Width);
    EXPECT_EQ(GameBytes(), image_);
    nlohmann::json rows = nlohmann::json::parse(Run({"--dump", "--format", "json"}).Out);
    nlohmann::json value = rows[static_cast<size_t>(12 * 47 + c.Index)]["value"];
    EXPECT_EQ(value.is_string() ? value.get<std::string>() : value.dump(), c.Shown);
  }
}

TEST_F(CliTest, SetReportsEachChangeAndAnUnchangedValueWritesNothing) {
  ProgramRun run = Run({"--set", "carryall", "hit points", "120", "--set", "0", "cost", "100",
                        "--set", "Troopers", "9", "80"});
  ASSERT_EQ(run.Code, 0) << run.Err;
  // Cost already holds 100, so it is reported but not counted, which leaves two changes out of
  // three --set options.
  EXPECT_EQ(run.Out,
            "Carryall, Hit points: 50 -> 120\n"
            "Carryall, Cost: 100, unchanged (nothing written)\n"
            "Troopers, Cost: 250 -> 80\n"
            "2 values changed\n");
  PutLittleEndian(image_, SyntheticOptionOffset(0, 6), 120, 2);
  PutLittleEndian(image_, SyntheticOptionOffset(3, 9), 80, 2);
  EXPECT_EQ(GameBytes(), image_);
}

// Whatever the dump prints is taken back: after --set of values inside and outside the
// dialog's ranges, at the ends of what every data type's bytes hold, the original dump puts
// the file back byte for byte.
TEST_F(CliTest, TheOriginalDumpRestoresEveryValueTheBytesCanHold) {
  std::string original = Run({"--dump"}).Out;
  struct StoredEnd {
    const char* Option;
    const char* Value;
    // Whether the output must say that the editor's dialog cannot enter the value. Such a value is
    // still written.
    bool OutsideDialog;
  };
  const StoredEnd cases[] = {
      {"unknown 015", "255", false},         {"upgrades needed", "-128", false},
      {"hit points", "-32768", false},       {"owner", "0", false},
      {"sidebar command 1", "32767", false}, {"movement type", "-32768", false},
      {"weapon type", "32767", false},       {"prerequisites", "65535", true},
      {"prerequisites", "256", true},        {"name code ref.", "0", false},
  };
  for (const StoredEnd& c : cases) {
    SCOPED_TRACE(std::string(c.Option) + " " + c.Value);
    ProgramRun set = Run({"--force", "--set", "tank", c.Option, c.Value});
    ASSERT_EQ(set.Code, 0) << set.Err;
    // Checked both ways: the note must appear for values outside the dialog's range and must be
    // absent for the others.
    EXPECT_EQ(set.Out.find("cannot enter") != std::string::npos, c.OutsideDialog) << set.Out;
    ProgramRun restore = Run({"--apply", "-"}, original);
    ASSERT_EQ(restore.Code, 0) << restore.Err;
    // Each pass ends with the demo file restored, so the next one starts from the same bytes.
    EXPECT_EQ(GameBytes(), image_);
  }
  // A unit-type option (two bytes, 0 to 255 in the dialog) holding 300 restores too.
  PutLittleEndian(image_, SyntheticOptionOffset(4, 12), 300, 2);
  WriteGame(image_);
  std::string held = Run({"--dump"}).Out;
  // 7 replaces the 300 so that applying the dump has something to put back. Without this change
  // the dump would equal the file and prove nothing.
  ASSERT_EQ(Run({"--set", "4", "12", "7"}).Code, 0);
  ProgramRun back = Run({"--apply", "-"}, held);
  ASSERT_EQ(back.Code, 0) << back.Err;
  EXPECT_NE(back.Out.find(": 7 -> 300 (a value the editor's dialog cannot enter)"),
            std::string::npos)
      << back.Out;
  EXPECT_EQ(GameBytes(), image_);
  // The limit for --set is what two bytes can hold, not the dialog's 255, so 65536 is the first
  // value refused.
  ProgramRun beyond = Run({"--set", "4", "12", "65536"});
  EXPECT_EQ(beyond.Code, 2);
  EXPECT_NE(beyond.Err.find("65536 is out of range (0 to 65535)"), std::string::npos) << beyond.Err;
}

TEST_F(CliTest, WithoutAFileNameADifferentlyCasedGameFileIsUsedWhenItIsTheOnlyOne) {
  std::filesystem::rename(GamePath(), folder_.File("dune2.exe"));
  ProgramRun one = Run({"--set", "0", "6", "51"});
  EXPECT_EQ(one.Code, 0) << one.Err;
  PutLittleEndian(image_, SyntheticOptionOffset(0, 6), 51, 2);
  EXPECT_EQ(ReadFileBytes(folder_.File("dune2.exe")), image_);

  // Two such files, as a case-sensitive folder can hold: neither is picked, in any mode, and
  // the message names both.
  ASSERT_TRUE(WriteFileBytes(folder_.File("Dune2.Exe"), image_));
  for (const std::vector<std::string>& mode : {std::vector<std::string>{"--dump"},
                                               {"--set", "0", "6", "52"},
                                               {"--set", "0", "6", "52", "-n"}}) {
    ProgramRun two = Run(mode);
    EXPECT_EQ(two.Code, 1);
    EXPECT_EQ(two.Err, "velloran: 2 files match DUNE2.EXE here: Dune2.Exe, dune2.exe; name one\n");
  }
  EXPECT_EQ(ReadFileBytes(folder_.File("dune2.exe")), image_);
}

TEST_F(CliTest, AGivenFileIsUsedAndNamedInMessages) {
  std::filesystem::create_directory(folder_.File("mod"));
  // A copy with the same bytes must give the same dump, since the output does not depend on the
  // file's name.
  ASSERT_TRUE(WriteFileBytes(folder_.File("mod/game.bin"), image_));
  EXPECT_EQ(Run({"mod/game.bin", "--dump"}).Out, Run({"--dump"}).Out);
  // After "--" a name that starts with a minus sign is the file.
  ASSERT_TRUE(WriteFileBytes(folder_.File("-game.exe"), image_));
  EXPECT_EQ(Run({"--dump", "--", "-game.exe"}).Out, Run({"--dump"}).Out);
  ProgramRun missing = Run({"--dump", "mod/none.exe"});
  EXPECT_EQ(missing.Code, 1);
  EXPECT_EQ(missing.Err, "velloran: cannot open \"mod/none.exe\": no such file\n");
}

// Names beyond ASCII, a path that starts with a slash (an option on Windows by custom, a file
// here), and the file after the three arguments of --set, which takes no fourth.
TEST_F(CliTest, NamesBeyondAsciiAndAbsolutePathsNameTheFiles) {
  const std::string game = "\u00e9t\u00e9.exe";
  ASSERT_TRUE(WriteFileBytes(folder_.File(game), image_));
  ProgramRun set = Run({"--set", "0", "6", "51", game});
  EXPECT_EQ(set.Code, 0) << set.Err;
  // The default DUNE2.EXE is in the folder too and must stay untouched when another file is named.
  EXPECT_EQ(GameBytes(), image_);
  std::vector<unsigned char> changed = image_;
  PutLittleEndian(changed, SyntheticOptionOffset(0, 6), 51, 2);
  EXPECT_EQ(ReadFileBytes(folder_.File(game)), changed);

  const std::string dump = "\u00fcnits.csv";
  // Taken from the unchanged DUNE2.EXE, so applying it to the other file undoes the 51 set above.
  std::string text = Run({"--dump"}).Out;
  ASSERT_TRUE(WriteFileBytes(folder_.File(dump), {text.begin(), text.end()}));
  ProgramRun apply = Run({folder_.File(game), "--apply", folder_.File(dump)});
  EXPECT_EQ(apply.Code, 0) << apply.Err;
  EXPECT_EQ(apply.Out, "Carryall, Hit points: 51 -> 50\n1 value changed\n");
  EXPECT_EQ(ReadFileBytes(folder_.File(game)), image_);
  ProgramRun missing = Run({"--dump", "n\u00f6ne.exe"});
  EXPECT_EQ(missing.Err, "velloran: cannot open \"n\u00f6ne.exe\": no such file\n");
}

// The lock of a Unix editor; under wine a running Windows editor holds the file instead.
#ifndef VELLORAN_UNDER_WINE
TEST_F(CliTest, AFileHeldByAnEditorIsRefusedForEveryMode) {
  int fd = open(GamePath().c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  // The lock lasts until fd is closed, so it must stay open through all three runs. LOCK_NB makes
  // a lock that cannot be had fail at once instead of blocking the test.
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  for (std::vector<std::string> args :
       {std::vector<std::string>{"--dump"}, {"--set", "0", "6", "1"}, {"--apply", "-"}}) {
    // A header without rows is valid input for --apply, so the refusal can come only from the
    // lock.
    ProgramRun run = Run(args, Header);
    EXPECT_EQ(run.Code, 1) << args[0];
    EXPECT_EQ(run.Err, "velloran: cannot open \"DUNE2.EXE\": in use by another program\n");
    EXPECT_EQ(run.Out, "");
  }
  close(fd);
  EXPECT_EQ(GameBytes(), image_);
}
#endif

TEST_F(CliTest, DumpWorksBesideAnotherReaderAndWarnsOnATableThatDoesNotLookRight) {
  int fd = open(GamePath().c_str(), O_RDONLY);
  // A shared lock admits other shared locks, so a dump must work beside it, while the exclusive
  // lock in the test above keeps even a dump out.
  ASSERT_EQ(flock(fd, LOCK_SH | LOCK_NB), 0);
  EXPECT_EQ(Run({"--dump"}).Code, 0);
  close(fd);
  // The same damage that makes --set refuse to write, 27 - 14 = 13 references left, only causes a
  // warning here, because a dump changes nothing.
  for (int32_t r = 0; r < 14; ++r) PutLittleEndian(image_, SyntheticOptionOffset(r, 1), 0, 4);
  WriteGame(image_);
  ProgramRun run = Run({"--dump"});
  EXPECT_EQ(run.Code, 0);
  EXPECT_EQ(run.Err,
            "velloran: warning: \"DUNE2.EXE\" does not look like the unit table: 13 of 27 name "
            "references resolve to a text\n");
}

TEST_F(CliTest, HelpAndVersionGoToStandardOutput) {
  ProgramRun help = Run({"--help"});
  EXPECT_EQ(help.Code, 0);
  EXPECT_EQ(help.Out.rfind("Usage: velloran [OPTION]... [FILE]\n", 0), 0u);
  EXPECT_NE(help.Out.find("Scripting:"), std::string::npos);
  EXPECT_EQ(help.Err, "");
  ProgramRun version = Run({"-V"});
  EXPECT_EQ(version.Code, 0);
  EXPECT_EQ(version.Err, "");
  // The version, then one line for each component compiled in: its name, its version and its
  // licence. The Windows program holds the compiler's runtime and mingw-w64's as well.
  std::vector<std::pair<std::string, std::string>> components = {{"CLI11 ", " (BSD-3-Clause)"},
                                                                 {"nlohmann-json ", " (MIT)"}};
#ifdef VELLORAN_UNDER_WINE
  components.push_back(
      {"GCC runtime (libstdc++, libgcc) ", " (GPL-3.0-or-later WITH GCC-exception-3.1)"});
  components.push_back(
      {"mingw-w64 runtime (CRT, winpthreads) ", " (ZPL-2.1 AND MIT AND BSD-3-Clause)"});
#endif
  std::istringstream lines(version.Out);
  std::string line;
  ASSERT_TRUE(std::getline(lines, line));
  EXPECT_EQ(line, "velloran " VELLORAN_VERSION_TEXT);
  for (const auto& [name, licence] : components) {
    ASSERT_TRUE(std::getline(lines, line)) << version.Out;
    bool named = line.starts_with(name) && line.ends_with(licence) &&
                 line.size() > name.size() + licence.size();
    std::string number =
        named ? line.substr(name.size(), line.size() - name.size() - licence.size()) : "";
    EXPECT_TRUE(named && number.find_first_not_of("0123456789.") == std::string::npos) << line;
  }
  EXPECT_FALSE(std::getline(lines, line)) << line;
  EXPECT_EQ(version.Out.back(), '\n');
}

}  // namespace
