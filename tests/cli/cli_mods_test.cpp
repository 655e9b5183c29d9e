// The modding workflow: see a change before it is written, make a mod file of only what
// changed, apply mods together and see their conflicts, and have every edit either applied
// or refused, from the files spreadsheets save.

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "cli_fixture.hpp"

namespace {

namespace fs = std::filesystem;

// Every entry of the folder with its size and time of last change.
std::vector<std::string> FolderState(const std::string& folder) {
  std::vector<std::string> state;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    state.push_back(entry.path().filename().string() + " " + std::to_string(entry.file_size()) +
                    " " + std::to_string(entry.last_write_time().time_since_epoch().count()));
  std::sort(state.begin(), state.end());
  return state;
}

std::string WithoutLastLine(const std::string& text) {
  size_t end = text.rfind('\n', text.size() - 2);
  return end == std::string::npos ? "" : text.substr(0, end + 1);
}

class ModsTest : public CliTest {
 protected:
  void Save(const std::string& name, const std::string& text) const {
    ASSERT_TRUE(WriteFileBytes(folder_.File(name), {text.begin(), text.end()}));
  }
};

TEST_F(ModsTest, ADryRunShowsTheRealRunsLinesAndLeavesFileAndFolderAsTheyWere) {
  const std::vector<std::string> set = {"--set", "tank", "cost",          "999",
                                        "--set", "tank", "prerequisites", "300"};
  Save("mod.csv", "section,option,value\n9,6,77\n0,9,101\n");
  for (const std::vector<std::string>& arguments :
       {set, std::vector<std::string>{"--apply", "mod.csv"}}) {
    SCOPED_TRACE(arguments[0]);
    std::vector<std::string> state = FolderState(folder_.Path());
    std::vector<std::string> dry = arguments;
    dry.push_back("--dry-run");
    ProgramRun preview = Run(dry);
    ASSERT_EQ(preview.Code, 0) << preview.Err;
    EXPECT_EQ(FolderState(folder_.Path()), state);
    EXPECT_EQ(GameBytes(), image_);
    ProgramRun real = Run(arguments);
    ASSERT_EQ(real.Code, 0) << real.Err;
    EXPECT_EQ(WithoutLastLine(preview.Out), WithoutLastLine(real.Out));
    EXPECT_NE(WithoutLastLine(real.Out), "");
    EXPECT_EQ(real.Out.substr(real.Out.size() - 17), "2 values changed\n");
    EXPECT_NE(preview.Out.find("2 values would be changed (dry run: nothing written)\n"),
              std::string::npos);
    WriteGame(image_);
  }
  // A dry run only reads: a read-only file shows its changes too.
  std::filesystem::permissions(GamePath(), std::filesystem::perms::owner_read);
  ProgramRun readOnly = Run({"--apply", "mod.csv", "-n"});
  EXPECT_EQ(readOnly.Code, 0) << readOnly.Err;
  std::filesystem::permissions(GamePath(), std::filesystem::perms::owner_all);
}

// Keep the original, make a mod of two changes, apply mods together, see a conflict refused,
// restore: the README's workflow as written.
TEST_F(ModsTest, ModFilesHoldOnlyWhatChangedAndApplyTogetherUnlessTheyConflict) {
  Save("original.csv", Run({"--dump"}).Out);
  Save("original.json", Run({"--dump", "--format", "json"}).Out);
  ASSERT_TRUE(WriteFileBytes(folder_.File("ORIGINAL.EXE"), image_));
  // Against itself a dump holds only its header, from either kind of base.
  std::string header =
      "section,section_name,option,option_name,type,offset,bytes,value,text,base\n";
  EXPECT_EQ(Run({"--dump", "--changed-from", "original.json"}).Out, header);
  EXPECT_EQ(Run({"--dump", "--changed-from", "ORIGINAL.EXE", "--format", "json"}).Out, "[\n]\n");

  ASSERT_EQ(Run({"--set", "tank", "cost", "999", "--set", "carryall", "hit points", "120"}).Code,
            0);
  ProgramRun mod = Run({"--dump", "--changed-from", "original.csv"});
  ASSERT_EQ(mod.Code, 0) << mod.Err;
  EXPECT_EQ(mod.Out, header + "0,Carryall,6,Hit points,2-byte," +
                         std::to_string(SyntheticOptionOffset(0, 6)) + ",78 00,120,,50\n" +
                         "9,Tank,9,Cost,2-byte," + std::to_string(SyntheticOptionOffset(9, 9)) +
                         ",E7 03,999,,550\n");
  EXPECT_EQ(Run({"--dump", "--changed-from", "ORIGINAL.EXE"}).Out, mod.Out);
  Save("mod-a.csv", mod.Out);
  std::vector<unsigned char> modded = GameBytes();

  // Restored, then the mod on its own and with one that changes another option.
  ASSERT_EQ(Run({"--apply", "original.csv"}).Code, 0);
  EXPECT_EQ(GameBytes(), image_);
  Save("mod-b.json", R"([{"section":3,"option":"cost","value":80}])");
  ProgramRun both = Run({"--apply", "mod-a.csv", "--apply", "mod-b.json"});
  ASSERT_EQ(both.Code, 0) << both.Err;
  EXPECT_EQ(both.Out.substr(both.Out.rfind("3 values")), "3 values changed\n");
  PutLittleEndian(modded, SyntheticOptionOffset(3, 9), 80, 2);
  EXPECT_EQ(GameBytes(), modded);

  // Two mods that set one option differently: both named, nothing written.
  ASSERT_EQ(Run({"--apply", "original.csv"}).Code, 0);
  Save("mod-c.csv", "section,option,value\n9,9,700\n");
  ProgramRun conflict = Run({"--apply", "mod-a.csv", "--apply", "mod-c.csv"});
  EXPECT_EQ(conflict.Code, 2);
  EXPECT_EQ(conflict.Err,
            "velloran: conflict: Tank, Cost is 999 in mod-a.csv line 3 but 700 in mod-c.csv "
            "line 2; nothing written\n");
  EXPECT_EQ(conflict.Out, "");
  EXPECT_EQ(GameBytes(), image_);
  // The same value from two mods is no conflict.
  Save("mod-d.csv", "section,option,value\n9,9,999\n");
  EXPECT_EQ(Run({"--apply", "mod-a.csv", "--apply", "mod-d.csv"}).Code, 0);
}

// What spreadsheets save: other separators, dropped leading zeros, numbers as strings, names
// typed loosely, a format in capitals, rows and header cells left empty, UTF-16 text.
TEST_F(ModsTest, SpreadsheetFilesAndLooselyTypedNamesAreTaken) {
  struct Input {
    const char* Name;
    std::string Text;
    int32_t Record;
    int32_t Option;
    uint32_t Stored;
    int Width;
  };
  const Input inputs[] = {
      {"Semicolons", "section;option;value\n1;6;7\n", 1, 6, 7, 2},
      {"Tabs", "\xEF\xBB\xBFsection\toption\tvalue\r\n1\t6\t8\r\n", 1, 6, 8, 2},
      {"NullReference", "section,option,value\n2,name code ref,0\n", 2, 1, 0, 4},
      {"ShortReference", "section,option,value\n2,1,0x1F\n", 2, 1, 0x1F, 4},
      {"JsonNumberString", R"([{"section":1,"option":9,"value":"778"}])", 1, 9, 778, 2},
      {"LooseNames", "section,option,value\nthopter,SIDEBAR COMMAND 1,9\n", 1, 16, 9, 2},
      {"EmptyRowsAndHeaderCells", "section;option;value;;\r\n;;;;\r\n1;6;9;;\r\n; ;;;\r\n\r\n", 1,
       6, 9, 2},
      {"Utf16LittleEndian",
       Utf16Bytes(u"\uFEFFsection,option,value,comment\r\n1,6,10,K\u00e4fer \U0001F600\r\n", true),
       1, 6, 10, 2},
      {"Utf16BigEndian",
       Utf16Bytes(u"\uFEFF[{\"section\":1,\"option\":6,\"value\":11,\"comment\":\"\u00e9\"}]",
                  false),
       1, 6, 11, 2},
  };
  for (const Input& input : inputs) {
    SCOPED_TRACE(input.Name);
    WriteGame(image_);
    ProgramRun run = Run({"--force", "--apply", "-"}, input.Text);
    ASSERT_EQ(run.Code, 0) << run.Err;
    std::vector<unsigned char> expected = image_;
    PutLittleEndian(expected, SyntheticOptionOffset(input.Record, input.Option), input.Stored,
                    input.Width);
    EXPECT_EQ(GameBytes(), expected);
  }
  EXPECT_EQ(Run({"--dump", "--format", "JSON"}).Out, Run({"--dump", "--format", "json"}).Out);
}

// A base saved as UTF-16 is read as the dump it holds, not taken for a game file.
TEST_F(ModsTest, AUtf16BaseIsTheDumpItHolds) {
  std::string dump = Run({"--dump"}).Out;
  std::u16string wide(dump.begin(), dump.end());  // the dump is ASCII
  Save("original.csv", Utf16Bytes(u"\uFEFF" + wide, true));
  ASSERT_EQ(Run({"--set", "tank", "cost", "999"}).Code, 0);
  ProgramRun mod = Run({"--dump", "--changed-from", "original.csv"});
  EXPECT_EQ(mod.Code, 0) << mod.Err;
  EXPECT_EQ(mod.Out.substr(mod.Out.find('\n') + 1, 7), "9,Tank,") << mod.Out;
  EXPECT_EQ(std::count(mod.Out.begin(), mod.Out.end(), '\n'), 2);
}

// A mod given by name is read to its end whatever it is (a pipe, as `--apply <(...)` gives),
// and one larger than the limit is refused before it is read.
TEST_F(ModsTest, ANamedPipeIsReadAsAModAndAnOversizedFileIsRefused) {
  ASSERT_EQ(mkfifo(folder_.File("mod.fifo").c_str(), 0600), 0);
  std::thread writer([&] {
    std::ofstream out(folder_.File("mod.fifo"), std::ios::binary);
    out << "section,option,value\n9,9,999\n";
  });
  ProgramRun run = Run({"--apply", "mod.fifo"});
  writer.join();
  EXPECT_EQ(run.Code, 0) << run.Err;
  std::vector<unsigned char> expected = image_;
  PutLittleEndian(expected, SyntheticOptionOffset(9, 9), 999, 2);
  EXPECT_EQ(GameBytes(), expected);

  std::string large = "section,option,value\n0,6,51\n" + std::string(17 << 20, ' ');
  Save("large.csv", large);
  ProgramRun refused = Run({"--apply", "large.csv"});
  EXPECT_EQ(refused.Code, 2);
  EXPECT_EQ(refused.Err, "velloran: large.csv: larger than 16 MiB; no dump is nearly so large\n");
  EXPECT_EQ(GameBytes(), expected);
}

// The guard looks at the table as it will be, too.
TEST_F(ModsTest, AChangeThatWouldLeaveNoUnitTableIsRefusedUnlessForced) {
  std::string mod = "section,option,value\n";
  for (int r = 0; r < 27; ++r) mod += std::to_string(r) + ",1,00000000\n";
  ProgramRun run = Run({"--apply", "-"}, mod);
  EXPECT_EQ(run.Code, 2);
  EXPECT_EQ(run.Err,
            "velloran: after this change \"DUNE2.EXE\" would not look like the unit table: 0 of "
            "27 name references would resolve to a text; nothing written (--force writes all "
            "the same)\n");
  EXPECT_EQ(GameBytes(), image_);
  ProgramRun forced = Run({"--force", "--apply", "-"}, mod);
  EXPECT_EQ(forced.Code, 0) << forced.Err;
  EXPECT_NE(GameBytes(), image_);
}

}  // namespace
