// The command-line modes of the Windows program under wine, beyond the table tests of the Unix
// program that run against it as well (tests/cli built a second time): the dump is the Unix
// program's dump byte for byte, a running editor holds the file by share mode, and --values
// shows the decoded values in the console.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_checks.hpp"
#include "pty_session.hpp"
#include "run_program.hpp"
#include "synthetic_game.hpp"
#include "test_support.hpp"
#include "velloran/tables.hpp"

namespace {

constexpr int StartMs = 60000;
constexpr int StepMs = 20000;

TEST(Wine, DumpIsTheUnixProgramsDumpByteForByte) {
  // A text with a comma, a quote and control bytes, a stored 65535, and a short file.
  std::vector<unsigned char> odd = MakeSyntheticGame();
  PointReference(odd, 5, WsaRefOption, {'a', ',', '"', 'b', 1, '\r', '\n', 0xDB});
  PutLittleEndian(odd, SyntheticOptionOffset(4, 12), 0xFFFF, 2);
  std::vector<unsigned char> cut = MakeSyntheticGame();
  cut.resize(SyntheticTableBase + 11 * SyntheticRecordSize + 40);
  for (const std::vector<unsigned char>& image : {odd, cut}) {
    TempFolder folder;
    ASSERT_TRUE(WriteFileBytes(folder.File("DUNE2.EXE"), image));
    for (const char* format : {"csv", "json"}) {
      SCOPED_TRACE(format);
      ProgramRun unix =
          RunBinary(VELLORAN_UNIX_BINARY, folder.Path(), {"--dump", "--format", format});
      ProgramRun windows = RunProgram(folder.Path(), {"--dump", "--format", format});
      ASSERT_EQ(unix.Code, 0) << unix.Err;
      EXPECT_EQ(windows.Code, 0) << windows.Err;
      EXPECT_EQ(windows.Err, unix.Err);  // the short file's warning
      EXPECT_TRUE(windows.Out == unix.Out) << "the dumps differ";
    }
    EXPECT_EQ(ReadFileBytes(folder.File("DUNE2.EXE")), image);
  }
}

// A reader that has gone ends the run quietly, as it ends other command-line tools there:
// status 0 and no "Runtime error", also after the short file's warning.
TEST(Wine, AClosedOutputPipeEndsTheRunQuietly) {
  std::vector<unsigned char> cut = MakeSyntheticGame();
  cut.resize(SyntheticTableBase + 11 * SyntheticRecordSize + 40);
  TempFolder folder;
  ASSERT_TRUE(WriteFileBytes(folder.File("DUNE2.EXE"), cut));
  RunOptions closed;
  closed.OutputClosed = true;
  for (std::vector<std::string> args :
       {std::vector<std::string>{"--dump"}, std::vector<std::string>{"--help"}}) {
    ProgramRun run = RunProgramWith(folder.Path(), args, "", closed);
    EXPECT_EQ(run.Code, 0) << args[0];
    EXPECT_EQ(run.Err.find("Runtime error"), std::string::npos) << run.Err;
  }
}

// Share mode 0: while the editor runs, neither --set nor --dump nor --apply opens the file.
TEST(Wine, AFileHeldByTheEditorIsRefusedByEveryMode) {
  Session editor;
  StartAndWait(editor, StartMs);
  for (std::vector<std::string> args :
       {std::vector<std::string>{"--dump"}, {"--set", "0", "6", "1"}, {"--apply", "-"}}) {
    ProgramRun run = RunProgram(editor.Folder(), args, "section,option,value\n0,6,1\n");
    EXPECT_EQ(run.Code, 1) << args[0];
    EXPECT_EQ(run.Err, "velloran: cannot open \"DUNE2.EXE\": in use by another program\n");
    EXPECT_EQ(run.Out, "");
  }
  EXPECT_TRUE(editor.Running());
  editor.Send("\x1b");
  EXPECT_TRUE(ExitedWith(editor.WaitExit(StepMs), 0));
  EXPECT_EQ(ReadFileBytes(editor.GamePath()), editor.GameImage());
  // Given back at the end of the run.
  EXPECT_EQ(RunProgram(editor.Folder(), {"--set", "0", "6", "51"}).Code, 0);
}

// wine on a Unix folder tells the cases of names apart: two files that both answer to
// DUNE2.EXE are refused by the editor and every table mode, as the Unix program refuses them,
// and neither changes; a name given exactly still opens its file.
TEST(Wine, TwoCaseBlindCandidatesAreRefusedByEveryMode) {
  TempFolder folder;
  std::vector<unsigned char> image = MakeSyntheticGame();
  ASSERT_TRUE(WriteFileBytes(folder.File("dune2.exe"), image));
  ASSERT_TRUE(WriteFileBytes(folder.File("Dune2.Exe"), image));
  for (std::vector<std::string> args : {std::vector<std::string>{"--dump"},
                                        {"--set", "0", "6", "1"},
                                        {"--apply", "-"},
                                        {"--set", "0", "6", "1", "DUNE2.EXE"}}) {
    ProgramRun run = RunProgram(folder.Path(), args, "section,option,value\n0,6,1\n");
    EXPECT_EQ(run.Code, 1) << args[0];
    EXPECT_EQ(run.Err, "velloran: cannot open \"DUNE2.EXE\": no such file\n");
    EXPECT_EQ(run.Out, "");
  }
  SessionOptions options;
  options.Folder = folder.Path();
  Session editor(options);
  editor.Start();
  ASSERT_TRUE(editor.WaitForText(1, 2, "Error opening \"DUNE2.EXE\"", StartMs))
      << Describe(editor.Term) << editor.Errors;
  editor.Send("x");
  EXPECT_TRUE(ExitedWith(editor.WaitExit(StepMs), 0));
  EXPECT_EQ(ReadFileBytes(folder.File("dune2.exe")), image);
  EXPECT_EQ(ReadFileBytes(folder.File("Dune2.Exe")), image);

  EXPECT_EQ(RunProgram(folder.Path(), {"--set", "0", "6", "51", "Dune2.Exe"}).Code, 0);
  EXPECT_EQ(ReadFileBytes(folder.File("dune2.exe")), image);
  PutLittleEndian(image, SyntheticOptionOffset(0, 6), 51, 2);
  EXPECT_EQ(ReadFileBytes(folder.File("Dune2.Exe")), image);
}

// The row of the screen that shows the text, 0 when none does.
int RowShowing(const Emulator& term, const std::string& text) {
  for (int row = 1; row <= term.Rows(); ++row)
    if (term.Text(row).find(text) != std::string::npos) return row;
  return 0;
}

// A dump straight to the console shows a reference text's high bytes as the glyphs the Unix
// dump writes for them, not its UTF-8 read in the console's code page; the last screen of the
// dump holds the last record's reference, line for line the Unix program's.
TEST(Wine, DumpToTheConsoleShowsTheGlyphsOfHighBytes) {
  SessionOptions options;
  options.Rows = 60;
  options.Arguments = {"--dump"};
  options.EditGame = [](std::vector<unsigned char>& image) {
    PointReference(image, UnitMax, WsaRefOption, {'<', 0xDB, 0xB0, 0xC9, 0x80, 0xE1, 0xAB, '>'});
  };
  Session session(options);
  session.Start();
  EXPECT_TRUE(ExitedWith(session.WaitExit(StartMs), 0)) << session.Errors;
  ProgramRun unix = RunBinary(VELLORAN_UNIX_BINARY, session.Folder(), {"--dump"});
  ASSERT_EQ(unix.Code, 0) << unix.Err;
  std::string prefix = std::to_string(UnitMax) + ",Frigate," + std::to_string(WsaRefOption) + ",";
  size_t at = unix.Out.find("\n" + prefix);
  ASSERT_NE(at, std::string::npos);
  std::string line = unix.Out.substr(at + 1, unix.Out.find('\n', at + 1) - at - 1);
  ASSERT_NE(line.find("<\u2588\u2591\u2554\u00c7\u00df\u00bd>"), std::string::npos) << line;
  ASSERT_TRUE(session.WaitUntil([&] { return RowShowing(session.Term, prefix) > 0; }, StepMs))
      << Describe(session.Term);
  std::string shown = session.Term.Text(RowShowing(session.Term, prefix));
  EXPECT_EQ(shown.substr(0, shown.find_last_not_of(' ') + 1), line);
}

constexpr int ValueColumn = 59;
constexpr int FirstOptionRow = 4;

std::string ValueCells(const Emulator& term, int option) {
  std::string text = term.Text(FirstOptionRow + option, ValueColumn, ValueColumn + 17);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

TEST(Wine, ValuesShowsTheDecodedValuesAndASavedValueAtOnce) {
  SessionOptions options;
  options.Arguments = {"--values"};
  options.EditGame = [](std::vector<unsigned char>& image) {
    PutLittleEndian(image, SyntheticOptionOffset(0, 15), 0xF6, 1);  // a signed byte
  };
  Session session(options);
  StartAndWait(session, StartMs);
  ASSERT_TRUE(session.WaitUntil([&] { return ValueCells(session.Term, 15) == "-10"; }, StepMs))
      << Describe(session.Term);
  EXPECT_EQ(ValueCells(session.Term, 0), "100");  // Short name ID
  EXPECT_EQ(ValueCells(session.Term, 1), std::string(LongNameText).substr(0, 18));
  EXPECT_EQ(ValueCells(session.Term, 3), "<no reference>");
  EXPECT_EQ(ValueCells(session.Term, 6), "50");  // Hit points

  // Hit points of Carryall, saved: the column shows the new value once the dialog is over.
  session.Send("\x1b[D");
  for (int i = 0; i < 6; ++i) session.Send("\x1b[B");
  session.Send("\r");
  ASSERT_TRUE(session.WaitForText(19, 12, "__________________", StepMs)) << Describe(session.Term);
  session.Send("4321\r");
  ASSERT_TRUE(session.WaitForText(49, 12, "Saved.", StepMs)) << Describe(session.Term);
  session.Send("x");
  ASSERT_TRUE(session.WaitUntil([&] { return ValueCells(session.Term, 6) == "4321"; }, StepMs))
      << Describe(session.Term);
  session.Send("\x1b");
  EXPECT_TRUE(ExitedWith(session.WaitExit(StepMs), 0));
  EXPECT_EQ(GetLittleEndian(ReadFileBytes(session.GamePath()), SyntheticOptionOffset(0, 6), 2),
            4321u);
}

}  // namespace
