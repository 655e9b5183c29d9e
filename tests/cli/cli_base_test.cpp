// Mod files that carry what they change from: the base column of --changed-from, the conflict
// of a mod whose base the file no longer holds, and the bytes and text cells that are not
// applied but must not lose an edit in silence.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli_fixture.hpp"

namespace {

class BaseTest : public CliTest {
 protected:
  void Save(const std::string& name, const std::string& text) const {
    ASSERT_TRUE(WriteFileBytes(folder_.File(name), {text.begin(), text.end()}));
  }
  std::string Load(const std::string& name) const {
    std::vector<unsigned char> bytes = ReadFileBytes(folder_.File(name));
    return {bytes.begin(), bytes.end()};
  }
  uint32_t TankCost() const { return GetLittleEndian(GameBytes(), SyntheticOptionOffset(9, 9), 2); }
  // A mod made as the README says: the original kept, a value set, the changed rows dumped.
  ProgramRun MakeMod(const std::string& cost, const std::vector<std::string>& format) {
    WriteGame(image_);
    EXPECT_EQ(Run({"--set", "tank", "cost", cost}).Code, 0);
    std::vector<std::string> arguments = {"--dump", "--changed-from", "original.csv"};
    arguments.insert(arguments.end(), format.begin(), format.end());
    ProgramRun mod = Run(arguments);
    WriteGame(image_);
    return mod;
  }
};

TEST_F(BaseTest, AModCarriesItsBaseAndAModAppliedOverAnotherChangeIsAConflict) {
  Save("original.csv", Run({"--dump"}).Out);
  ProgramRun csv = MakeMod("600", {});
  ASSERT_EQ(csv.Code, 0) << csv.Err;
  EXPECT_EQ(csv.Out.substr(0, csv.Out.find('\n')),
            "section,section_name,option,option_name,type,offset,bytes,value,text,base");
  EXPECT_NE(csv.Out.find(",58 02,600,,550\n"), std::string::npos) << csv.Out;
  Save("mod-a.csv", csv.Out);
  ProgramRun json = MakeMod("700", {"--format", "json"});
  nlohmann::json rows = nlohmann::json::parse(json.Out);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["base"], 550);
  Save("mod-b.json", json.Out);

  // One after the other: the second finds 600 where it expects 550.
  ASSERT_EQ(Run({"--apply", "mod-a.csv"}).Code, 0);
  ProgramRun second = Run({"--apply", "mod-b.json"});
  EXPECT_EQ(second.Code, 2);
  EXPECT_EQ(second.Err,
            "velloran: mod-b.json line 2, element 0: Tank, Cost is 600 in the file, but the mod "
            "changes it from 550 (--force applies it all the same)\n");
  EXPECT_EQ(TankCost(), 600u);
  // Its own value again, or --force, is no conflict.
  EXPECT_EQ(Run({"--apply", "mod-a.csv"}).Code, 0);
  ProgramRun forced = Run({"--apply", "mod-b.json", "--force"});
  EXPECT_EQ(forced.Code, 0) << forced.Err;
  EXPECT_EQ(TankCost(), 700u);
  // A full dump has no base and restores whatever is there.
  ProgramRun restore = Run({"--apply", "original.csv"});
  EXPECT_EQ(restore.Code, 0) << restore.Err;
  EXPECT_EQ(GameBytes(), image_);
}

// A text edited in the file (as a hex editor would) is no reason to refuse the restore: the
// value is put back and the text that stays is said.
TEST_F(BaseTest, TheRestoreWorksAfterATextEditAndSaysWhichTextStays) {
  Save("original.csv", Run({"--dump"}).Out);
  std::vector<unsigned char> edited = image_;
  uint32_t ref = GetLittleEndian(edited, SyntheticOptionOffset(9, 1), 4);
  int32_t text = static_cast<int32_t>(ref - ReferenceTo(0));
  edited[static_cast<size_t>(text)] = 'X';
  PutLittleEndian(edited, SyntheticOptionOffset(9, 9), 999, 2);
  WriteGame(edited);
  ProgramRun restore = Run({"--apply", "original.csv"});
  EXPECT_EQ(restore.Code, 0) << restore.Err;
  EXPECT_EQ(restore.Out, "Tank, Cost: 999 -> 550\n1 value changed\n");
  EXPECT_EQ(restore.Err,
            "velloran: original.csv line 426: texts are not edited here; Tank's name text stays "
            "'Xank'\n");
  std::vector<unsigned char> expected = edited;
  PutLittleEndian(expected, SyntheticOptionOffset(9, 9), 550, 2);
  EXPECT_EQ(GameBytes(), expected);
}

// A bytes cell that is its own value's bytes is applied however stale; one left as the file's
// bytes while the value was edited is fine; one that is neither is refused, naming its row.
TEST_F(BaseTest, ABytesCellIsCheckedAgainstItsOwnValue) {
  struct Case {
    const char* Name;
    std::string Row;  // section,option,value,bytes
    int Code;
    const char* Message;
  };
  const Case cases[] = {
      {"StaleButAgreeing", "9,9,999,E7 03", 0, ""},
      {"OnlyTheValueEdited", "9,9,999,26 02", 0, ""},
      {"Disagreeing", "9,9,999,01 02", 2,
       "velloran: standard input line 2, column 'bytes': Tank, Cost: '01 02' is not the bytes of "
       "the value 999 (E7 03); only the value column is applied, so make the two agree\n"},
      {"EditedBytesOfAnUnchangedValue", "9,9,550,00 00", 2,
       "velloran: standard input line 2, column 'bytes': Tank, Cost: '00 00' is not the bytes of "
       "the value 550 (26 02); only the value column is applied, so make the two agree\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteGame(image_);
    ProgramRun run = Run({"--apply", "-"}, "section,option,value,bytes\n" + c.Row + "\n");
    EXPECT_EQ(run.Code, c.Code) << run.Err;
    EXPECT_EQ(run.Err, c.Message);
    EXPECT_EQ(TankCost(), c.Code == 0 ? 999u : 550u);
  }
}

// A base is a game file that looks like the unit table or a complete dump of one.
TEST_F(BaseTest, ABaseThatIsNoGameFileNorACompleteDumpIsRefused) {
  std::string dump = Run({"--dump"}).Out;
  std::string partial = dump.substr(0, dump.find('\n', dump.find('\n') + 1) + 1);
  size_t second = dump.find('\n') + 1;
  std::string repeated = dump + dump.substr(second, dump.find('\n', second) + 1 - second);
  struct Case {
    const char* Name;
    std::string Text;
    int Code;
    const char* Message;
  };
  const Case cases[] = {
      {"TwoBytes", "MZ", 2, "does not look like the unit table"},
      {"NulInText", std::string("section,option,value\n0,0,1\0\n", 27), 2,
       "does not look like the unit table"},
      {"Partial", partial, 2, "1268 of the 1269 rows are missing"},
      {"Repeated", repeated, 2, "line 1271: Carryall, Short name ID is given a second time"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Save("base", c.Text);
    ProgramRun run = Run({"--dump", "--changed-from", "base"});
    EXPECT_EQ(run.Code, c.Code);
    EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
    EXPECT_EQ(run.Out, "");
  }
  // A game file that does not look like the unit table is taken with --force.
  Save("base", "MZ");
  ProgramRun forced = Run({"--dump", "--changed-from", "base", "--force"});
  EXPECT_EQ(forced.Code, 0) << forced.Err;
  EXPECT_NE(forced.Out.find('\n'), forced.Out.size() - 1);
}

// Over several mods each change line names the input and row it comes from, and a reference's
// line shows its texts beside the hex digits.
TEST_F(BaseTest, ChangeLinesNameTheirInputAndAReferencesTexts) {
  nlohmann::json rows = nlohmann::json::parse(Run({"--dump", "--format", "json"}).Out);
  std::string thopter = rows[47 + 1]["value"].get<std::string>();
  std::string carryall = rows[1]["value"].get<std::string>();
  Save("mod-a.csv", "section,option,value\n9,9,999\n");
  Save("mod-b.csv", "section,option,value\n1,1," + carryall + "\n");
  std::string reference = "'Thopter, Name code ref.: " + thopter + " -> " + carryall + " (\"" +
                          ExpectedRefText(image_, 1, 1) + "\" -> \"" +
                          ExpectedRefText(image_, 0, 1) + "\")";
  ProgramRun both = Run({"--apply", "mod-a.csv", "--apply", "mod-b.csv", "-n"});
  EXPECT_EQ(both.Code, 0) << both.Err;
  EXPECT_EQ(both.Out, "Tank, Cost: 550 -> 999 from mod-a.csv line 2\n" + reference +
                          " from mod-b.csv line 2\n2 values would be changed (dry run: nothing "
                          "written)\n");
  ProgramRun one = Run({"--apply", "mod-b.csv", "-n"});
  EXPECT_EQ(one.Out, reference + "\n1 value would be changed (dry run: nothing written)\n");
}

}  // namespace
