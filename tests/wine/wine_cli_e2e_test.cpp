// The command-line modes of the Windows program under wine, beyond the table tests of the Unix
// program that run against it as well (tests/cli built a second time): the dump is the Unix
// program's dump byte for byte, a running editor holds the file by share mode, and --values
// shows the decoded values in the console.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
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
    // Found by the folder's listing, the candidates are named; a name given is opened as it is.
    EXPECT_EQ(run.Err,
              args.back() == "DUNE2.EXE"
                  ? "velloran: cannot open \"DUNE2.EXE\": no such file\n"
                  : "velloran: 2 files match DUNE2.EXE here: Dune2.Exe, dune2.exe; name one\n");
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
  EXPECT_NE(editor.Errors.find("2 files match DUNE2.EXE here: Dune2.Exe, dune2.exe; name one"),
            std::string::npos)
      << editor.Errors;
  EXPECT_EQ(ReadFileBytes(folder.File("dune2.exe")), image);
  EXPECT_EQ(ReadFileBytes(folder.File("Dune2.Exe")), image);

  EXPECT_EQ(RunProgram(folder.Path(), {"--set", "0", "6", "51", "Dune2.Exe"}).Code, 0);
  EXPECT_EQ(ReadFileBytes(folder.File("dune2.exe")), image);
  PutLittleEndian(image, SyntheticOptionOffset(0, 6), 51, 2);
  EXPECT_EQ(ReadFileBytes(folder.File("Dune2.Exe")), image);
}

// A journal of one range at offset, with a checksum that matches, as anyone who knows the
// format can write one; the file's identity and size are zeros, which no file has.
std::vector<unsigned char> ForgedJournal(uint32_t offset) {
  std::vector<unsigned char> bytes = {'V', 'L', 'R', 'N', 'J', 'R', 'N', 'L'};
  auto put = [&bytes](uint64_t value, int count) {
    for (int i = 0; i < count; ++i) bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
  };
  put(2, 4);
  put(44 + 13 + 8, 4);
  put(0, 8 + 8 + 8);
  put(1, 4);
  put(offset, 4);
  put(4, 1);
  put(0x4C495645, 4);  // the old bytes a put-back would write: "EVIL"
  put(0, 4);
  uint64_t hash = 1469598103934665603ull;
  for (unsigned char b : bytes) hash = (hash ^ b) * 1099511628211ull;
  put(hash, 8);
  return bytes;
}

// Whatever lies at the journal's name that is not a journal of this file, no mode writes a
// byte: a forged journal with a range outside the table or for another file, a text, one
// that others may write (wine gives its mode bits as the access list), a directory, a second
// name of a file, a symbolic link.
TEST(Wine, AJournalThatIsNoneOfThisFileMakesEveryModeStopAndWriteNothing) {
  struct Forgery {
    const char* Name;
    std::function<void(const TempFolder&)> Make;
    const char* Message;
  };
  auto write = [](const std::string& path, const std::vector<unsigned char>& bytes) {
    ASSERT_TRUE(WriteFileBytes(path, bytes));
  };
  const char* journal = "DUNE2.EXE.velloran-journal";
  const Forgery forgeries[] = {
      {"outside the table", [&](const TempFolder& f) { write(f.File(journal), ForgedJournal(0)); },
       "names bytes outside the unit table"},
      {"another file",
       [&](const TempFolder& f) {
         write(f.File(journal), ForgedJournal(static_cast<uint32_t>(SyntheticTableBase)));
       },
       "is for another file than \"DUNE2.EXE\""},
      {"hello",
       [&](const TempFolder& f) {
         write(f.File(journal), {'h', 'e', 'l', 'l', 'o'});
       },
       "holds no journal of velloran"},
      {"another owner",
       [&](const TempFolder& f) {
         write(f.File(journal), ForgedJournal(static_cast<uint32_t>(SyntheticTableBase)));
         ASSERT_EQ(chown(f.File(journal).c_str(), 54321, 54321), 0);
       },
       "belongs to another user"},
      {"others may write it",
       [&](const TempFolder& f) {
         write(f.File(journal), ForgedJournal(static_cast<uint32_t>(SyntheticTableBase)));
         std::filesystem::permissions(f.File(journal), std::filesystem::perms::all);
       },
       "may be written by other users"},
      {"a directory",
       [&](const TempFolder& f) { std::filesystem::create_directory(f.File(journal)); },
       "is a directory"},
      {"a hard link",
       [&](const TempFolder& f) {
         write(f.File("forged"), ForgedJournal(static_cast<uint32_t>(SyntheticTableBase)));
         std::filesystem::create_hard_link(f.File("forged"), f.File(journal));
       },
       "has more than one name"},
      {"a symbolic link",
       [&](const TempFolder& f) {
         write(f.File("forged"), ForgedJournal(0));
         std::filesystem::create_symlink("forged", f.File(journal));
       },
       "a file that is not a journal of velloran is in the way"},
  };
  const std::vector<unsigned char> image = MakeSyntheticGame();
  for (const Forgery& forgery : forgeries) {
    for (std::vector<std::string> args : {std::vector<std::string>{"--dump"},
                                          {"--set", "0", "6", "51", "-n"},
                                          {"--set", "0", "6", "51"}}) {
      SCOPED_TRACE(std::string(forgery.Name) + " " + args.back());
      TempFolder folder;
      ASSERT_TRUE(WriteFileBytes(folder.File("DUNE2.EXE"), image));
      forgery.Make(folder);
      ProgramRun run = RunProgram(folder.Path(), args);
      EXPECT_EQ(run.Code, 1) << run.Err;
      EXPECT_NE(run.Err.find(forgery.Message), std::string::npos) << run.Err;
      EXPECT_EQ(run.Out, "");
      EXPECT_EQ(ReadFileBytes(folder.File("DUNE2.EXE")), image);
      EXPECT_NE(std::filesystem::symlink_status(folder.File(journal)).type(),
                std::filesystem::file_type::not_found);
    }
  }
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
