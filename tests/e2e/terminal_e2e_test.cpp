// The built editor in a pseudo-terminal: what a person at a terminal types and sees, and
// the terminal as the program leaves it on every way out.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "e2e_checks.hpp"
#include "output_check.hpp"
#include "pty_session.hpp"
#include "synthetic_game.hpp"
#include "velloran/cp437.hpp"
#include "velloran/tables.hpp"

namespace {

std::string Glyphs(const std::vector<unsigned char>& bytes) {
  std::string s;
  for (unsigned char b : bytes) Emulator::AppendUtf8(s, Cp437CodePoint(b));
  return s;
}

std::string Trimmed(const char* name) {
  std::string s = name;
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

struct PaneState {
  int Pane;
  int Row;
  const char* Top = nullptr;  // the first unit name shown, when it matters
};

bool Shows(const Emulator& term, const PaneState& state) {
  return ActivePane(term) == state.Pane && HighlightRow(term, state.Pane) == state.Row &&
         (state.Top == nullptr || term.Shows(5, 9, state.Top));
}

// Starts a session and waits for the start screen, with the table pane active.
void StartAndWaitInTablePane(Session& session) {
  StartAndWait(session);
  ASSERT_TRUE(Shows(session.Term, {1, 4}));
}

TEST(Terminal, StartScreenThenEscLeavesTheLastScreenAndTheCursorAtTheBottom) {
  Session session;
  StartAndWaitInTablePane(session);
  EXPECT_EQ(session.Term.CursorColumn(), 1);
  EXPECT_EQ(session.Term.CursorRow(), 25);
  EXPECT_TRUE(session.Term.Shows(59, 5, std::string(LongNameText).substr(0, 18)));
  session.Send("\x1b");
  int status = session.WaitExit();
  EXPECT_TRUE(ExitedWith(status, 0)) << status << session.Errors;
  EXPECT_TRUE(StartScreenShown(session.Term)) << "the screen is not cleared at the end";
  EXPECT_EQ(session.Term.CursorColumn(), 1);
  EXPECT_EQ(session.Term.CursorRow(), 25);
  ExpectTerminalGivenBack(session);
  ExpectGlyphsAndMovesOnly(session.Output);
}

struct NavigationCase {
  const char* Name;
  std::string Prefix;  // keys that bring the screen to PrefixState
  PaneState PrefixState;
  std::string Key;  // the key form under test
  PaneState Expected;
};

const std::string LastTop = Trimmed(UnitNames[UnitMax - 14]);

const NavigationCase NavigationCases[] = {
    {"DownCsi", "\x1b[C", {2, 9}, "\x1b[B", {2, 10}},
    {"DownSs3", "\x1b[C", {2, 9}, "\x1bOB", {2, 10}},
    {"DownShift", "\x1b[C", {2, 9}, "\x1b[1;2B", {2, 10}},
    {"UpCsi", "\x1b[C\x1b[B\x1b[B", {2, 11}, "\x1b[A", {2, 10}},
    {"UpSs3", "\x1b[C\x1b[B\x1b[B", {2, 11}, "\x1bOA", {2, 10}},
    {"UpShift", "\x1b[C\x1b[B\x1b[B", {2, 11}, "\x1b[1;2A", {2, 10}},
    {"RightCsi", "", {1, 4}, "\x1b[C", {2, 9}},
    {"RightSs3", "", {1, 4}, "\x1bOC", {2, 9}},
    {"LeftCsi", "", {1, 4}, "\x1b[D", {3, 4}},
    {"LeftSs3", "", {1, 4}, "\x1bOD", {3, 4}},
    {"PgDn", "\x1b[C", {2, 9}, "\x1b[6~", {2, 23}},
    {"PgDnShift", "\x1b[C", {2, 9}, "\x1b[6;2~", {2, 23}},
    {"PgUp", "\x1b[C\x1b[6~", {2, 23}, "\x1b[5~", {2, 9}},
    {"PgUpShift", "\x1b[C\x1b[6~", {2, 23}, "\x1b[5;2~", {2, 9}},
    {"HomeCsiH", "\x1b[C\x1b[B\x1b[B", {2, 11}, "\x1b[H", {2, 9}},
    {"HomeSs3H", "\x1b[C\x1b[B\x1b[B", {2, 11}, "\x1bOH", {2, 9}},
    {"HomeTilde1", "\x1b[C\x1b[B\x1b[B", {2, 11}, "\x1b[1~", {2, 9}},
    {"HomeTilde7", "\x1b[C\x1b[B\x1b[B", {2, 11}, "\x1b[7~", {2, 9}},
    {"HomeShift", "\x1b[C\x1b[B\x1b[B", {2, 11}, "\x1b[1;2H", {2, 9}},
    {"EndCsiF", "\x1b[C", {2, 9}, "\x1b[F", {2, 23, LastTop.c_str()}},
    {"EndSs3F", "\x1b[C", {2, 9}, "\x1bOF", {2, 23, LastTop.c_str()}},
    {"EndTilde4", "\x1b[C", {2, 9}, "\x1b[4~", {2, 23, LastTop.c_str()}},
    {"EndTilde8", "\x1b[C", {2, 9}, "\x1b[8~", {2, 23, LastTop.c_str()}},
    {"EndShift", "\x1b[C", {2, 9}, "\x1b[1;2F", {2, 23, LastTop.c_str()}},
    // Keys that must do nothing, each followed by a Down that shows they were taken whole.
    {"ControlDownDoesNothing", "\x1b[C", {2, 9}, "\x1b[1;5B\x1b[B", {2, 10}},
    {"FunctionKeyDoesNothing", "\x1b[C", {2, 9}, "\x1bOP\x1b[15~\x1b[B", {2, 10}},
    {"MouseReportDoesNothing",
     "\x1b[C",
     {2, 9},
     "\x1b[<0;10;5M\x1b[<0;10;5m\x1b[M !!\x1b[B",
     {2, 10}},
    {"AltLetterDoesNothing", "\x1b[C", {2, 9}, "\x1bM\x1bP\x1b[B", {2, 10}},
};

void PrintTo(const NavigationCase& c, std::ostream* os) {
  *os << c.Name;
}

class Navigation : public ::testing::TestWithParam<NavigationCase> {};

TEST_P(Navigation, KeyForm) {
  const NavigationCase& c = GetParam();
  Session session;
  StartAndWaitInTablePane(session);
  session.Send(c.Prefix);
  ASSERT_TRUE(session.WaitUntil([&] { return Shows(session.Term, c.PrefixState); }))
      << Describe(session.Term);
  session.Send(c.Key);
  EXPECT_TRUE(session.WaitUntil([&] { return Shows(session.Term, c.Expected); }))
      << Describe(session.Term);
  EXPECT_TRUE(session.Running());
}

INSTANTIATE_TEST_SUITE_P(Keys, Navigation, ::testing::ValuesIn(NavigationCases),
                         [](const auto& p) { return std::string(p.param.Name); });

TEST(Terminal, LoneEscQuitsButASequenceSplitAcrossWritesIsOneKey) {
  SessionOptions options;
  // The shim tells when the program has read what was typed, and holds the program's wait
  // for the rest of the two split keys until the rest is sent, so that a slow test cannot
  // make it run out.
  options.Shim = true;
  options.Environment = {"VELLORAN_SHIM_HOLD_KEY_WAITS=2"};
  Session session(options);
  StartAndWaitInTablePane(session);
  session.Send("\x1b[C");
  ASSERT_TRUE(session.WaitUntil([&] { return Shows(session.Term, {2, 9}); }));
  session.Send("\x1b[");
  ASSERT_TRUE(session.WaitInputTaken());
  session.Send("B");
  EXPECT_TRUE(session.WaitUntil([&] {
    return Shows(session.Term, {2, 10});
  })) << Describe(session.Term);
  session.Send("\x1bO");
  ASSERT_TRUE(session.WaitInputTaken());
  session.Send("B");
  EXPECT_TRUE(session.WaitUntil([&] {
    return Shows(session.Term, {2, 11});
  })) << Describe(session.Term);
  session.Send("\x1b");
  ASSERT_TRUE(session.WaitInputTaken());
  int status = session.WaitExit();
  EXPECT_TRUE(ExitedWith(status, 0)) << status;
  EXPECT_TRUE(Shows(session.Term, {2, 11}));
}

// The number entry of the first option: typing, then Enter saves the value to the file.
void OpenNumberEntry(Session& session) {
  session.Send("\x1b[D");
  ASSERT_TRUE(session.WaitUntil([&] { return Shows(session.Term, {3, 4}); }));
  session.Send("\r");
  ASSERT_TRUE(session.WaitForText(19, 12, "__________________")) << Describe(session.Term);
}

uint32_t SavedFirstOption(const Session& session) {
  return GetLittleEndian(ReadFileBytes(session.GamePath()), SyntheticOptionOffset(0, 0), 2);
}

TEST(Terminal, DeleteByteIsBackspace) {
  Session session;
  StartAndWaitInTablePane(session);
  OpenNumberEntry(session);
  session.Send("12");
  ASSERT_TRUE(session.WaitForText(19, 12, "12______"));
  session.Send("\x7f");
  ASSERT_TRUE(session.WaitForText(19, 12, "1_______")) << Describe(session.Term);
  session.Send("3\r");
  ASSERT_TRUE(session.WaitForText(49, 12, "Saved.")) << Describe(session.Term);
  EXPECT_TRUE(session.Term.Shows(49, 14, "13"));
  session.Send("\x1b");
  ASSERT_TRUE(session.WaitUntil([&] { return Shows(session.Term, {3, 4}); }));
  session.Send("\x1b");
  EXPECT_TRUE(ExitedWith(session.WaitExit(), 0));
  EXPECT_EQ(SavedFirstOption(session), 13u);
}

// The shell's terminal strips input to 7 bits (ISTRIP); in raw mode every byte gets through,
// and characters that are not digits are not taken as digits: "ñ" stripped would be "C1".
TEST(Terminal, Utf8InputIsDecodedWhole) {
  Session session;
  ASSERT_NE(session.AttributesAtStart().c_iflag & ISTRIP, 0u);
  StartAndWaitInTablePane(session);
  OpenNumberEntry(session);
  session.Send(
      "\xff"
      "1\xc3\xb1\xc3\xa9\xe2\x96\x91\xd0\x81\xf0\x9f\x98\x80"
      "2\r");
  ASSERT_TRUE(session.WaitForText(49, 12, "Saved.")) << Describe(session.Term);
  EXPECT_TRUE(session.Term.Shows(19, 12, "12_")) << Describe(session.Term);
  EXPECT_TRUE(session.Term.Shows(49, 14, "12"));
  session.Send("\x1b\x1b");
  EXPECT_TRUE(ExitedWith(session.WaitExit(), 0));
  EXPECT_EQ(SavedFirstOption(session), 12u);
}

struct ShellCase {
  const char* Name;
  int Rows;
  int ShellLines;             // lines the shell printed before the start
  int MessageRow;             // where the message shows
  int LastLineRow;            // where the shell's last line then is
  bool Answers = true;        // the terminal answers the cursor position request
  bool CursorReports = true;  // false: it answers the device attributes request alone
};

void PrintTo(const ShellCase& c, std::ostream* os) {
  *os << c.Name;
}

class OpenFailure : public ::testing::TestWithParam<ShellCase> {};

// Without DUNE2.EXE the message goes under whatever the shell last printed.
TEST_P(OpenFailure, MessageUnderTheShellText) {
  const ShellCase& c = GetParam();
  SessionOptions options;
  options.GameFile = false;
  options.Rows = c.Rows;
  options.Answers = c.Answers;
  options.AnswerCursorReports = c.CursorReports;
  for (int i = 1; i <= c.ShellLines; ++i) options.ShellText += "line " + std::to_string(i) + "\r\n";
  Session session(options);
  session.Start();
  ASSERT_TRUE(session.WaitForText(1, c.MessageRow, "Error opening \"DUNE2.EXE\""))
      << Describe(session.Term) << session.Errors;
  EXPECT_TRUE(session.Term.Shows(1, c.LastLineRow, "line " + std::to_string(c.ShellLines) + " "));
  if (c.ShellLines > 1 && c.LastLineRow > 1) {
    EXPECT_TRUE(
        session.Term.Shows(1, c.LastLineRow - 1, "line " + std::to_string(c.ShellLines - 1) + " "));
  }
  ASSERT_TRUE(session.WaitUntil(
      [&] { return session.Term.CursorColumn() == 1 && session.Term.CursorRow() == 25; }));
  session.Send("x");
  int status = session.WaitExit();
  EXPECT_TRUE(ExitedWith(status, 0)) << status;
  EXPECT_TRUE(session.Term.Shows(1, c.MessageRow, "Error opening \"DUNE2.EXE\""));
  ExpectTerminalGivenBack(session);
  // Why, once the terminal is given back, in the command line's words.
  EXPECT_EQ(session.Errors, "velloran: cannot open \"DUNE2.EXE\": no such file\n");
}

const ShellCase ShellCases[] = {
    {"BelowAFewLines", 25, 3, 5, 3},
    {"AtTheBottomTheShellTextMovesUp", 25, 30, 24, 22},
    {"TallTerminalCursorWithinTheGrid", 40, 10, 12, 10},
    {"TallTerminalCursorBelowTheGrid", 40, 35, 24, 22},
    {"VeryTallTerminalCursorFarBelowTheGrid", 150, 140, 24, 22},
    // A terminal that does not tell where its cursor is: the message goes at the bottom.
    {"NoCursorReport", 25, 3, 24, 1, false},
    {"AttributesButNoCursorReport", 25, 3, 24, 1, true, false},
};

INSTANTIATE_TEST_SUITE_P(Shell, OpenFailure, ::testing::ValuesIn(ShellCases),
                         [](const auto& p) { return std::string(p.param.Name); });

// Two names that match DUNE2.EXE without regard to case: the editor opens neither, and says
// which they are.
TEST(OpenFailureReason, SeveralDifferentlyCasedGameFilesAreNamed) {
  SessionOptions options;
  options.GameFile = false;
  Session session(options);
  const std::vector<unsigned char> bytes = {'M', 'Z'};
  ASSERT_TRUE(WriteFileBytes(session.Folder() + "/dune2.exe", bytes));
  ASSERT_TRUE(WriteFileBytes(session.Folder() + "/Dune2.Exe", bytes));
  session.Start();
  ASSERT_TRUE(session.WaitUntil([&] { return session.Term.CursorRow() == 25; }))
      << Describe(session.Term) << session.Errors;
  session.Send("x");
  EXPECT_TRUE(ExitedWith(session.WaitExit(), 0));
  EXPECT_EQ(session.Errors,
            "velloran: 2 files match DUNE2.EXE here: Dune2.Exe, dune2.exe; name one\n");
}

struct EndingCase {
  const char* Name;
  std::string ShimFailure;  // empty: no shim
  std::string Keys;         // typed after the start screen, if any
  int Signal;               // sent after the start screen, if any
  int ExitCode;             // expected exit code, or -1
  int KilledBy;             // expected signal, or 0
};

void PrintTo(const EndingCase& c, std::ostream* os) {
  *os << c.Name;
}

class Ending : public ::testing::TestWithParam<EndingCase> {};

// Every way out gives the terminal back exactly as found.
TEST_P(Ending, GivesTheTerminalBack) {
  const EndingCase& c = GetParam();
  SessionOptions options;
  options.Shim = !c.ShimFailure.empty();
  options.ShimFailure = c.ShimFailure;
  Session session(options);
  StartAndWaitInTablePane(session);
  if (!c.Keys.empty()) session.Send(c.Keys);
  if (c.Signal != 0) session.Signal(c.Signal);
  int status = session.WaitExit();
  ASSERT_NE(status, -1) << "the program did not end\n" << Describe(session.Term);
  if (c.ExitCode >= 0) {
    EXPECT_TRUE(ExitedWith(status, c.ExitCode)) << status << session.Errors;
  }
  if (c.KilledBy != 0) {
    EXPECT_TRUE(KilledBy(status, c.KilledBy)) << status << session.Errors;
  }
  if (c.ExitCode == 5) {
    EXPECT_NE(session.Errors.find("Runtime error 5: Input/output error"), std::string::npos)
        << session.Errors;
  }
  ExpectTerminalGivenBack(session);
}

const EndingCase EndingCases[] = {
    {"Esc", "", "\x1b", 0, 0, 0},
    {"CtrlC", "", "\x03", 0, -1, SIGINT},
    {"CtrlBackslash", "", "\x1c", 0, -1, SIGQUIT},
    {"Sigint", "", "", SIGINT, -1, SIGINT},
    {"Sigterm", "", "", SIGTERM, -1, SIGTERM},
    {"Sighup", "", "", SIGHUP, -1, SIGHUP},
    {"Sigquit", "", "", SIGQUIT, -1, SIGQUIT},
    // The third write to the terminal (after the position request and the start screen).
    {"TerminalWriteFails", "write1:3", "\x1b[B", 0, 5, 0},
    {"GameFileSyncFails", "fdatasync:1", "\x1b[D\r1\r", 0, 5, 0},
};

INSTANTIATE_TEST_SUITE_P(Ways, Ending, ::testing::ValuesIn(EndingCases),
                         [](const auto& p) { return std::string(p.param.Name); });

// A signal ignored at the start, as nohup leaves SIGHUP, stays ignored.
TEST(Terminal, SignalsIgnoredAtTheStartStayIgnored) {
  SessionOptions options;
  options.Ignored = {SIGHUP, SIGINT};
  Session session(options);
  StartAndWaitInTablePane(session);
  session.Signal(SIGHUP);
  session.Send("\x03");
  session.Send("\x1b[B");
  ASSERT_TRUE(session.WaitUntil([&] { return Shows(session.Term, {1, 5}); }));
  EXPECT_TRUE(session.Running());
  session.Send("\x1b");
  EXPECT_TRUE(ExitedWith(session.WaitExit(), 0));
  ExpectTerminalGivenBack(session);
}

TEST(Terminal, OneWritePerKey) {
  SessionOptions options;
  options.Shim = true;
  Session session(options);
  StartAndWaitInTablePane(session);
  ASSERT_TRUE(session.WaitUntil([&] { return session.OutputLogged(); }));
  ASSERT_EQ(session.OutputWrites(), 2) << "the position request and the start screen";
  const std::pair<const char*, PaneState> steps[] = {
      {"\x1b[B", {1, 5}},  {"\x1b[A", {1, 4}},   {"\x1b[C", {2, 9}},
      {"\x1b[B", {2, 10}}, {"\x1b[6~", {2, 23}}, {"\x1b[D", {1, 4}},
  };
  int expected = 2;
  for (const auto& step : steps) {
    const char* key = step.first;
    const PaneState& state = step.second;
    session.Send(key);
    // The screen shows the key's repaint whole, and the log has every write that carried it.
    ASSERT_TRUE(session.WaitUntil([&] {
      return Shows(session.Term, state) && session.OutputLogged();
    })) << Describe(session.Term);
    ++expected;
    EXPECT_EQ(session.OutputWrites(), expected) << "after key " << key + 1;
  }
  session.Send("\x1b");
  EXPECT_TRUE(ExitedWith(session.WaitExit(), 0));
  EXPECT_EQ(session.OutputWrites(), expected + 1) << "one write at the end";
}

struct SizeCase {
  int Columns;
  int Rows;
};

void PrintTo(const SizeCase& c, std::ostream* os) {
  *os << c.Columns << 'x' << c.Rows;
}

class TooSmall : public ::testing::TestWithParam<SizeCase> {};

TEST_P(TooSmall, RefusesToStart) {
  SessionOptions options;
  options.Columns = GetParam().Columns;
  options.Rows = GetParam().Rows;
  Session session(options);
  OpenWatch watch(session.GamePath());
  session.Start();
  int status = session.WaitExit();
  EXPECT_TRUE(ExitedWith(status, 1)) << status;
  std::string size = std::to_string(GetParam().Columns) + "x" + std::to_string(GetParam().Rows);
  EXPECT_NE(session.Errors.find("at least 80x25"), std::string::npos) << session.Errors;
  EXPECT_NE(session.Errors.find("it is " + size), std::string::npos) << session.Errors;
  EXPECT_EQ(std::count(session.Errors.begin(), session.Errors.end(), '\n'), 1) << session.Errors;
  EXPECT_EQ(session.Output, "") << "the terminal is not touched";
  EXPECT_TRUE(SameAttributes(session.Attributes(), session.AttributesAtStart()));
  EXPECT_FALSE(watch.Opened()) << "the game file is not opened";
}

INSTANTIATE_TEST_SUITE_P(Sizes, TooSmall,
                         ::testing::Values(SizeCase{79, 25}, SizeCase{80, 24}, SizeCase{40, 10}),
                         [](const auto& p) {
                           return std::to_string(p.param.Columns) + "x" +
                                  std::to_string(p.param.Rows);
                         });

TEST(Terminal, RefusesToStartWithoutATerminal) {
  for (bool inputFromNull : {true, false}) {
    SCOPED_TRACE(inputFromNull ? "input from /dev/null" : "output to a pipe");
    SessionOptions options;
    options.InputFromNull = inputFromNull;
    options.OutputToPipe = !inputFromNull;
    Session session(options);
    OpenWatch watch(session.GamePath());
    session.Start();
    int status = session.WaitExit();
    EXPECT_TRUE(ExitedWith(status, 1)) << status;
    EXPECT_EQ(session.Errors, "velloran: standard input and output must be a terminal\n");
    EXPECT_EQ(session.Output, "");
    EXPECT_TRUE(SameAttributes(session.Attributes(), session.AttributesAtStart()));
    EXPECT_FALSE(watch.Opened()) << "the game file is not opened";
  }
}

// The first columns of a row of UTF-8 text.
std::string FirstColumns(const std::string& row, int columns) {
  size_t i = 0;
  for (int c = 0; c < columns && i < row.size(); ++c) {
    auto lead = static_cast<unsigned char>(row[i]);
    i += lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  }
  return row.substr(0, i);
}

std::vector<std::string> GridText(const Emulator& term, int columns, int rows) {
  std::vector<std::string> text;
  for (int r = 1; r <= rows; ++r) text.push_back(term.Text(r, 1, columns));
  return text;
}

// A window change repaints the whole grid; what does not fit waits until the window grows.
TEST(Terminal, WindowChangeRepaintsTheGrid) {
  Session session;
  StartAndWaitInTablePane(session);
  session.Send("\x1b[C\x1b[B");
  ASSERT_TRUE(session.WaitUntil([&] { return Shows(session.Term, {2, 10}); }));
  std::vector<std::string> grid = GridText(session.Term, 80, 25);
  auto wipe = [&] { session.Term.Feed("\x1b[H\x1b[2J"); };

  wipe();
  session.Resize(30, 100);
  ASSERT_TRUE(session.WaitUntil([&] { return GridText(session.Term, 80, 25) == grid; }))
      << Describe(session.Term);
  for (int r = 1; r <= 30; ++r) {
    int from = r <= 25 ? 81 : 1;
    EXPECT_EQ(session.Term.Text(r, from, 100), std::string(static_cast<size_t>(101 - from), ' '));
  }

  wipe();
  session.Resize(20, 60);
  ASSERT_TRUE(session.WaitUntil([&] {
    for (int r = 1; r <= 20; ++r)
      if (session.Term.Text(r, 1, 60) != FirstColumns(grid[r - 1], 60)) return false;
    return true;
  })) << Describe(session.Term);

  wipe();
  session.Resize(25, 80);
  ASSERT_TRUE(session.WaitUntil([&] { return GridText(session.Term, 80, 25) == grid; }))
      << Describe(session.Term);
  session.Send("\x1b[B");
  EXPECT_TRUE(session.WaitUntil([&] { return Shows(session.Term, {2, 11}); }));
  session.Send("\x1b");
  EXPECT_TRUE(ExitedWith(session.WaitExit(), 0));
}

// Ctrl+Z gives the terminal back to the shell as found; when the job goes on, raw mode comes
// back and the whole grid is shown again over whatever the shell wrote meanwhile.
TEST(Terminal, SuspendGivesTheTerminalBackAndResumeRepaints) {
  SessionOptions options;
  options.JobControl = true;
  Session session(options);
  StartAndWaitInTablePane(session);
  session.Send("\x1b[C");
  ASSERT_TRUE(session.WaitUntil([&] { return Shows(session.Term, {2, 9}); }));
  std::vector<std::string> grid = GridText(session.Term, 80, 25);
  session.Send("\x1a");
  ASSERT_TRUE(session.WaitUntil([&] { return session.Stops() == 1; })) << session.Errors;
  EXPECT_TRUE(SameAttributes(session.Attributes(), session.AttributesAtStart()))
      << DescribeAttributes(session.Attributes());
  EXPECT_EQ(ModesLeftSet(session.Output), std::vector<std::string>{});
  EXPECT_EQ(session.Term.CursorColumn(), 1);
  EXPECT_EQ(session.Term.CursorRow(), 25);
  session.Term.Feed("\x1b[H\x1b[2J$ jobs\r\n[1]+  Stopped   velloran\r\n$ fg\r\nvelloran\r\n");
  session.Continue();
  ASSERT_TRUE(session.WaitUntil([&] { return GridText(session.Term, 80, 25) == grid; }))
      << Describe(session.Term);
  EXPECT_EQ(session.Attributes().c_lflag & (ICANON | ECHO), 0u) << "raw mode again";
  session.Send("\x1b[B");
  EXPECT_TRUE(session.WaitUntil([&] { return Shows(session.Term, {2, 10}); }));
  session.Send("\x1b");
  EXPECT_TRUE(ExitedWith(session.WaitExit(), 0));
  ExpectTerminalGivenBack(session);
}

// Reference texts holding every byte 1 to 255 show as glyphs; none reaches the terminal as
// a control and no terminal mode changes.
TEST(Terminal, EveryByteOfAReferenceTextShowsAsAGlyph) {
  // The console takes bytes 7, 8, 10 and 13 of a text as bell, backspace, line feed and
  // carriage return, so they go into a text of their own that is shown last.
  std::vector<std::vector<unsigned char>> texts(1);
  std::vector<unsigned char> controls;
  for (int b = 1; b <= 255; ++b) {
    if (b == 7 || b == 8 || b == 10 || b == 13) {
      controls.push_back(static_cast<unsigned char>(b));
      continue;
    }
    if (texts.back().size() == 18) texts.emplace_back();
    texts.back().push_back(static_cast<unsigned char>(b));
  }
  controls.push_back('z');
  texts.push_back(controls);
  ASSERT_LE(texts.size(), 16u);
  SessionOptions options;
  options.EditGame = [&](std::vector<unsigned char>& image) {
    for (size_t i = 0; i < texts.size(); ++i)
      PointReference(image, static_cast<int32_t>(i / 2), i % 2 == 0 ? NameRefOption : WsaRefOption,
                     texts[i]);
  };
  Session session(options);
  session.Start();
  ASSERT_TRUE(session.WaitForText(59, 5, Glyphs(texts[0]))) << Describe(session.Term);
  session.Send("\x1b[C");
  for (size_t i = 0; i + 1 < texts.size(); ++i) {
    int record = static_cast<int>(i / 2);
    if (i % 2 == 0 && record > 0) session.Send("\x1b[B");
    ASSERT_TRUE(session.WaitUntil([&] { return Shows(session.Term, {2, 9 + record}); }));
    EXPECT_TRUE(session.WaitForText(59, i % 2 == 0 ? 5 : 7, Glyphs(texts[i])))
        << "text " << i << "\n"
        << Describe(session.Term);
  }
  session.Send("\x1b[B");
  ASSERT_TRUE(session.WaitUntil([&] { return Shows(session.Term, {2, 9 + 7}); }));
  session.Send("\x1b");
  EXPECT_TRUE(ExitedWith(session.WaitExit(), 0));
  ExpectGlyphsAndMovesOnly(session.Output);
  ExpectTerminalGivenBack(session);
}

}  // namespace
