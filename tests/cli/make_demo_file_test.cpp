// make-demo-file: help, version and usage errors write no file, and no file is written over.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run_program.hpp"
#include "synthetic_game.hpp"
#include "test_support.hpp"

namespace {

// PATH words in these tests are relative, so they land in the test's own folder, which is the
// program's working directory.
ProgramRun MakeDemo(const TempFolder& folder, const std::vector<std::string>& arguments) {
  return RunBinary(MAKE_DEMO_FILE_BINARY, folder.Path(), arguments);
}

bool FolderEmpty(const TempFolder& folder) {
  return std::filesystem::is_empty(folder.Path());
}

TEST(MakeDemoFile, HelpAndVersionWriteNoFile) {
  TempFolder folder;
  ProgramRun help = MakeDemo(folder, {"--help"});
  EXPECT_EQ(help.Code, 0);
  // rfind from position 0 can match only at the very start, so this checks a prefix; the rest of
  // the help is free to change.
  EXPECT_EQ(help.Out.rfind("Usage: make-demo-file PATH\n", 0), 0u) << help.Out;
  ProgramRun version = MakeDemo(folder, {"-V"});
  EXPECT_EQ(version.Code, 0);
  EXPECT_EQ(version.Out, "make-demo-file " VELLORAN_VERSION_TEXT "\n");
  EXPECT_TRUE(FolderEmpty(folder));
}

TEST(MakeDemoFile, UsageErrorsWriteNoFile) {
  struct Case {
    std::vector<std::string> Arguments;
    const char* Message;
  };
  // The last case shows that "--" does not let a PATH with a leading dash through: the program
  // asks for ./--help instead.
  const Case cases[] = {
      {{"--bogus"}, "unrecognized option '--bogus'"},
      {{"-x", "demo.exe"}, "unrecognized option '-x'"},
      {{}, "no PATH given"},
      {{"a.exe", "b.exe"}, "extra operand 'b.exe'"},
      {{"--", "--help"}, "'--help' looks like an option; write ./--help"},
  };
  // All cases share one folder, so a file written by an earlier case would also fail the later
  // ones.
  TempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Message);
    ProgramRun run = MakeDemo(folder, c.Arguments);
    EXPECT_EQ(run.Code, 2);
    EXPECT_NE(run.Err.find(std::string("make-demo-file: ") + c.Message + "\n"), std::string::npos)
        << run.Err;
    EXPECT_TRUE(FolderEmpty(folder));
  }
}

TEST(MakeDemoFile, WritesTheSyntheticFileButNeverOverAnother) {
  TempFolder folder;
  ProgramRun made = MakeDemo(folder, {"DUNE2.EXE"});
  EXPECT_EQ(made.Code, 0) << made.Err;
  EXPECT_EQ(ReadFileBytes(folder.File("DUNE2.EXE")), MakeSyntheticGame());
  const std::vector<unsigned char> mine = {'M', 'Z', 1, 2, 3};
  // Five bytes that differ from the synthetic image replace the first result; a second run that
  // wrote the same image again would otherwise go unnoticed.
  ASSERT_TRUE(WriteFileBytes(folder.File("DUNE2.EXE"), mine));
  ProgramRun again = MakeDemo(folder, {"DUNE2.EXE"});
  // A refused write is 1, apart from the 2 of usage errors.
  EXPECT_EQ(again.Code, 1);
  EXPECT_EQ(again.Err, "make-demo-file: DUNE2.EXE exists; nothing written\n");
  EXPECT_EQ(ReadFileBytes(folder.File("DUNE2.EXE")), mine);
}

}  // namespace
