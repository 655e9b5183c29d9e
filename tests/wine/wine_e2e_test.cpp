// The Windows program under wine in a pseudo-terminal: what a person at a Windows console
// types and sees, checked through the same terminal emulator as the Unix program. wine's
// console turns the terminal's key sequences into console key events, which the program
// turns back into the bytes of its key decoder, so every key here takes the whole path.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e_checks.hpp"
#include "key_sessions.hpp"
#include "pty_session.hpp"
#include "scripted_screens.hpp"
#include "synthetic_game.hpp"

namespace {

// wine needs a few seconds for a start.
constexpr int StartMs = 60000;
constexpr int StepMs = 20000;

bool Shows(const Emulator& term, int pane, int row) {
  return ActivePane(term) == pane && HighlightRow(term, pane) == row;
}

// The console shows a repaint in several writes to the terminal, so a check waits for all it
// needs: the content and the cursor parked at the bottom left.
bool Parked(const Emulator& term) {
  return term.CursorColumn() == 1 && term.CursorRow() == 25;
}

// The start screen whole: the table pane active and the cursor parked.
void StartInTablePane(Session& session) {
  StartAndWait(session, StartMs);
  ASSERT_TRUE(session.WaitUntil(
      [&] {
        return StartScreenShown(session.Term) && Shows(session.Term, 1, 4) && Parked(session.Term);
      },
      StepMs))
      << Describe(session.Term);
}

// The terminal as found and the cursor visible. wine's console, a process of its own, gives
// the terminal back as it ends, which may be after the program's process has ended.
void ExpectConsoleGivenBack(Session& session) {
  EXPECT_TRUE(session.WaitUntil(
      [&] {
        return session.Term.CursorVisible &&
               SameAttributes(session.Attributes(), session.AttributesAtStart());
      },
      StepMs))
      << DescribeAttributes(session.Attributes()) << " cursor visible "
      << session.Term.CursorVisible;
}

// A Windows program's exit code as wine hands it to the shell.
bool ExitedWithCode(int status, uint32_t code) {
  return ExitedWith(status, static_cast<int>(code & 0xFF));
}

TEST(Wine, StartScreenThenEscLeavesTheLastScreen) {
  Session session;
  StartInTablePane(session);
  EXPECT_EQ(session.Term.CursorColumn(), 1);
  EXPECT_EQ(session.Term.CursorRow(), 25);
  session.Send("\x1b");
  int status = session.WaitExit(StepMs);
  EXPECT_TRUE(ExitedWith(status, 0)) << status << session.Errors;
  EXPECT_TRUE(StartScreenShown(session.Term)) << Describe(session.Term);
  ExpectConsoleGivenBack(session);
}

// On a larger window the grid keeps the top-left 80x25 cells; a change is shown there.
TEST(Wine, ALargerWindowShowsTheGridAtTheTopLeft) {
  SessionOptions options;
  options.Rows = 40;
  options.Columns = 120;
  Session session(options);
  StartAndWait(session, StartMs);
  session.Send("\x1b[C");
  ASSERT_TRUE(session.WaitUntil([&] { return Shows(session.Term, 2, 9); }, StepMs))
      << Describe(session.Term);
  EXPECT_EQ(session.Term.Text(26).find_first_not_of(' '), std::string::npos);
  session.Send("\x1b");
  EXPECT_TRUE(ExitedWith(session.WaitExit(StepMs), 0));
  EXPECT_TRUE(Shows(session.Term, 2, 9));
}

// The navigation tour and the edit session of the benchmarks (every cursor and paging key in
// every pane of both tables; numeric and reference dialogs saved, refused and canceled, with
// Enter, Space, Backspace and Esc): after every key the terminal shows the screen that the
// program's logic has on the in-memory console, as the Unix program shows it, and the game
// file ends with the same bytes.
TEST(Wine, SessionsShowTheScreensAndWriteTheBytesOfTheScriptedRun) {
  for (KeySession keys : {NavigationTour(), EditSession()}) {
    keys.push_back(QuitKey());
    ScriptedRun scripted = RunScriptedSession(keys);
    std::vector<size_t> after = ScreenAfterEachKey(keys);
    Session session;
    session.Start();
    ASSERT_TRUE(
        session.WaitUntil([&] { return ShowsScreen(session.Term, scripted.Screens[0]); }, StartMs))
        << ScreenDifferences(session.Term, scripted.Screens[0]);
    for (size_t k = 0; k + 1 < keys.size(); ++k) {
      const ScriptedScreen& expected = scripted.Screens[after[k]];
      session.Send(keys[k].terminal);
      ASSERT_TRUE(session.WaitUntil([&] { return ShowsScreen(session.Term, expected); }, StepMs))
          << "key " << k << " (" << keys[k].name << ")\n"
          << ScreenDifferences(session.Term, expected);
    }
    session.Send(keys.back().terminal);
    EXPECT_TRUE(ExitedWith(session.WaitExit(StepMs), 0));
    EXPECT_EQ(ReadFileBytes(session.GamePath()), scripted.File);
  }
}

// The two ways READ-ME-FIRST.txt gives a person who never opens a console: velloran.exe put
// beside DUNE2.EXE and double-clicked (started with no argument in the game's folder), and
// DUNE2.EXE dropped onto velloran.exe (started with the file's full path as its one argument,
// a drive letter and a folder name with a space in it). Either way the edit session writes
// the bytes of its scripted run into that game file.
TEST(Wine, BothWaysOfTheReadMeOpenTheGameFile) {
  const std::string dropFolder = VELLORAN_WINE_E2E_PREFIX "/drive_c/Games/Dune II";
  std::filesystem::remove_all(dropFolder);
  std::filesystem::create_directories(dropFolder);
  KeySession keys = EditSession();
  keys.push_back(QuitKey());
  ScriptedRun scripted = RunScriptedSession(keys);
  std::vector<size_t> after = ScreenAfterEachKey(keys);
  for (bool dropped : {false, true}) {
    SCOPED_TRACE(dropped ? "dropped onto the program" : "double-clicked beside the game file");
    SessionOptions options;
    if (dropped) {
      options.GameFile = false;
      options.Arguments = {"C:\\Games\\Dune II\\DUNE2.EXE"};
      ASSERT_TRUE(WriteFileBytes(dropFolder + "/DUNE2.EXE", MakeSyntheticGame()));
    } else {
      options.Command = {VELLORAN_WINE64, "velloran.exe"};
      options.Environment = {"WINEPREFIX=" VELLORAN_WINE_E2E_PREFIX, "WINEDEBUG=-all"};
    }
    Session session(options);
    std::string game = dropped ? dropFolder + "/DUNE2.EXE" : session.GamePath();
    if (!dropped)
      std::filesystem::copy_file(VELLORAN_WINDOWS_EXE, session.Folder() + "/velloran.exe");
    session.Start();
    ASSERT_TRUE(
        session.WaitUntil([&] { return ShowsScreen(session.Term, scripted.Screens[0]); }, StartMs))
        << ScreenDifferences(session.Term, scripted.Screens[0]) << session.Errors;
    for (size_t k = 0; k + 1 < keys.size(); ++k) {
      session.Send(keys[k].terminal);
      ASSERT_TRUE(session.WaitUntil(
          [&] { return ShowsScreen(session.Term, scripted.Screens[after[k]]); }, StepMs))
          << "key " << k << " (" << keys[k].name << ")";
    }
    session.Send(keys.back().terminal);
    EXPECT_TRUE(ExitedWith(session.WaitExit(StepMs), 0));
    EXPECT_EQ(ReadFileBytes(game), scripted.File);
  }
  std::filesystem::remove_all(VELLORAN_WINE_E2E_PREFIX "/drive_c/Games");
}

// wine's console does not act on escape sequences, so the program writes its screen there as
// cells with WriteConsoleOutputW (as wine's console trace shows): the screens the other tests
// compare are that path's.
TEST(Wine, TheScreenGoesToTheConsoleAsCells) {
  SessionOptions options;
  options.Environment = {"VELLORAN_WINEDEBUG=-all,trace+console"};
  Session session(options);
  StartInTablePane(session);
  EXPECT_TRUE(session.WaitUntil(
      [&] { return session.Errors.find("WriteConsoleOutputW") != std::string::npos; }, StepMs));
  session.Send("\x1b");
  EXPECT_TRUE(ExitedWith(session.WaitExit(StepMs), 0));
}

// Characters beyond ASCII arrive whole: none of them is taken for a digit.
TEST(Wine, TypedCharactersArriveWhole) {
  Session session;
  StartInTablePane(session);
  session.Send("\x1b[D");
  ASSERT_TRUE(session.WaitUntil([&] { return Shows(session.Term, 3, 4); }, StepMs));
  session.Send("\r");
  ASSERT_TRUE(session.WaitForText(19, 12, "__________________", StepMs)) << Describe(session.Term);
  session.Send(
      "1\xc3\xb1\xc3\xa9\xe2\x96\x91\xd0\x81\xc2\xa0"
      "2\r");
  ASSERT_TRUE(session.WaitForText(49, 12, "Saved.", StepMs)) << Describe(session.Term);
  EXPECT_TRUE(session.Term.Shows(19, 12, "12_")) << Describe(session.Term);
  session.Send("\x1b");
  ASSERT_TRUE(session.WaitUntil([&] { return Shows(session.Term, 3, 4); }, StepMs));
  session.Send("\x1b");
  EXPECT_TRUE(ExitedWith(session.WaitExit(StepMs), 0));
  EXPECT_EQ(GetLittleEndian(ReadFileBytes(session.GamePath()), SyntheticOptionOffset(0, 0), 2),
            12u);
}

TEST(Wine, CtrlCEndsTheRunAndGivesTheConsoleBack) {
  Session session;
  StartInTablePane(session);
  session.Send("\x1b[C");
  ASSERT_TRUE(session.WaitUntil([&] { return Shows(session.Term, 2, 9); }, StepMs));
  session.Send("\x03");
  int status = session.WaitExit(StepMs);
  ASSERT_NE(status, -1) << "the program did not end\n" << Describe(session.Term);
  EXPECT_TRUE(ExitedWithCode(status, 0xC000013A)) << status << session.Errors;
  ExpectConsoleGivenBack(session);
  EXPECT_EQ(ReadFileBytes(session.GamePath()), session.GameImage());
}

TEST(Wine, ASecondEditorIsRefusedWhileTheFirstRuns) {
  Session first;
  StartInTablePane(first);
  SessionOptions options;
  options.Folder = first.Folder();
  Session second(options);
  second.Start();
  ASSERT_TRUE(second.WaitForText(1, 2, "Error opening \"DUNE2.EXE\"", StartMs))
      << Describe(second.Term) << second.Errors;
  second.Send("x");
  EXPECT_TRUE(ExitedWith(second.WaitExit(StepMs), 0));
  EXPECT_TRUE(first.Running());
  first.Send("\x1b[B");
  EXPECT_TRUE(first.WaitUntil([&] { return Shows(first.Term, 1, 5); }, StepMs));
  first.Send("\x1b");
  EXPECT_TRUE(ExitedWith(first.WaitExit(StepMs), 0));
}

// The console says where its cursor is; in a fresh terminal that is the top left, so the
// message goes on the second row.
TEST(Wine, WithoutTheGameFileTheMessageShowsAndAKeyEnds) {
  SessionOptions options;
  options.GameFile = false;
  Session session(options);
  session.Start();
  ASSERT_TRUE(session.WaitForText(1, 2, "Error opening \"DUNE2.EXE\"", StartMs))
      << Describe(session.Term) << session.Errors;
  session.Send("x");
  EXPECT_TRUE(ExitedWith(session.WaitExit(StepMs), 0));
  EXPECT_TRUE(session.Term.Shows(1, 2, "Error opening \"DUNE2.EXE\""));
}

TEST(Wine, RefusesAWindowSmallerThan80x25) {
  SessionOptions options;
  options.Rows = 24;
  Session session(options);
  session.Start();
  int status = session.WaitExit(StartMs);
  EXPECT_TRUE(ExitedWith(status, 1)) << status;
  EXPECT_NE(session.Errors.find("at least 80x25 characters, it is 80x24"), std::string::npos)
      << session.Errors;
  EXPECT_EQ(ReadFileBytes(session.GamePath()), session.GameImage());
}

TEST(Wine, RefusesToStartWithoutAConsole) {
  SessionOptions options;
  options.InputFromNull = true;
  Session session(options);
  session.Start();
  int status = session.WaitExit(StartMs);
  EXPECT_TRUE(ExitedWith(status, 1)) << status;
  EXPECT_NE(session.Errors.find("velloran: standard input and output must be a terminal"),
            std::string::npos)
      << session.Errors;
}

}  // namespace
