// The terminal driver under strain, with the built editor in a pseudo-terminal: a terminal
// that stops reading, overlong escape sequences, a slow cursor key, and where the cursor is
// left when the run ends early.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "e2e_checks.hpp"
#include "pty_session.hpp"
#include "synthetic_game.hpp"
#include "velloran/key_codes.hpp"
#include "velloran/key_decoder.hpp"

namespace {

const char* Bytes(KeyName name) {
  return KeyTable[name].Terminal;
}

uint32_t SavedFirstOption(const Session& session) {
  return GetLittleEndian(ReadFileBytes(session.GamePath()), SyntheticOptionOffset(0, 0), 2);
}

// The number entry of the first option (the option pane is left of the table pane).
void OpenNumberEntry(Session& session) {
  session.Send(Bytes(KeyNameLeft));
  session.Send(Bytes(KeyNameEnter));
  ASSERT_TRUE(session.WaitForText(19, 12, "__________________")) << Describe(session.Term);
}

class EndSignal : public ::testing::TestWithParam<int> {};

// A terminal that has stopped reading (a stuck link, a paused emulator) does not hold the
// program: an end signal ends it with the terminal's modes and the shell's descriptor flags
// as found, though the restore sequence cannot go out.
TEST_P(EndSignal, EndsTheRunWhileTheTerminalTakesNoOutput) {
  SessionOptions options;
  options.Shim = true;
  Session session(options);
  StartAndWait(session);
  session.HoldOutput(true);
  // Every window change repaints the whole grid; change it until the terminal's buffer is
  // full and the program waits for it to take more.
  int rows = 26;
  int writes = session.OutputWrites();
  session.Resize(rows, 80);
  ASSERT_TRUE(session.WaitUntil(
      [&] {
        if (session.BlockedOnOutput()) return true;
        if (session.OutputWrites() > writes) {
          writes = session.OutputWrites();
          rows = rows == 25 ? 26 : 25;
          session.Resize(rows, 80);
        }
        return false;
      },
      30000));
  auto signaled = std::chrono::steady_clock::now();
  session.Signal(GetParam());
  int status = session.WaitExit();
  auto ended = std::chrono::steady_clock::now();
  ASSERT_NE(status, -1) << "the program did not end";
  EXPECT_TRUE(KilledBy(status, GetParam())) << status << session.Errors;
  EXPECT_TRUE(SameAttributes(session.Attributes(), session.AttributesAtStart()))
      << DescribeAttributes(session.Attributes());
  EXPECT_EQ(session.DescriptorFlags(), session.DescriptorFlagsAtStart());
  ::testing::Test::RecordProperty(
      "signal_to_end_ms",
      static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(ended - signaled).count()));
}

INSTANTIATE_TEST_SUITE_P(Stuck, EndSignal, ::testing::Values(SIGTERM, SIGHUP, SIGINT),
                         [](const auto& p) { return std::string(sigabbrev_np(p.param)); });

// Killed outright, the program cannot restore anything, but it never changed the flags of
// the description it shares with the shell.
TEST(Terminal, KillLeavesTheShellsDescriptorFlagsAsFound) {
  Session session;
  StartAndWait(session);
  session.Signal(SIGKILL);
  EXPECT_TRUE(KilledBy(session.WaitExit(), SIGKILL));
  EXPECT_EQ(session.DescriptorFlags(), session.DescriptorFlagsAtStart());
}

struct OverlongCase {
  const char* Name;
  std::string Sequence;
};

void PrintTo(const OverlongCase& c, std::ostream* os) {
  *os << c.Name;
}

class Overlong : public ::testing::TestWithParam<OverlongCase> {};

// A sequence longer than the driver's input buffer is swallowed whole: no byte of its tail
// is typed into the dialog.
TEST_P(Overlong, SequenceTypesNothing) {
  Session session;
  StartAndWait(session);
  OpenNumberEntry(session);
  session.Send(GetParam().Sequence);
  session.Send("7");
  ASSERT_TRUE(session.WaitForText(19, 12, "7_______")) << Describe(session.Term);
  session.Send(Bytes(KeyNameEnter));
  ASSERT_TRUE(session.WaitForText(49, 12, "Saved.")) << Describe(session.Term);
  EXPECT_EQ(SavedFirstOption(session), 7u);
}

const OverlongCase OverlongCases[] = {
    {"OperatingSystemCommand", "\x1b]2;" + std::string(5000, 'x') + "42\x07"},
    {"StringEndedBySt", "\x1bP" + std::string(9000, '1') + "42\x1b\\"},
    {"ControlSequence", "\x1b[" + std::string(5000, '1') + "42~"},
    {"PrivateControlSequence", "\x1b[?" + std::string(5000, '1') + "42$y"},
};

INSTANTIATE_TEST_SUITE_P(Input, Overlong, ::testing::ValuesIn(OverlongCases),
                         [](const auto& p) { return std::string(p.param.Name); });

// Sequences with intermediate bytes, malformed ones (a parameter byte after an intermediate)
// and cancelled ones, short and longer than the driver's input buffer, sent while the option
// pane is active: the screen is as one Down key alone leaves it, and the file is unchanged.
// A leaked byte would show: a space opens the edit dialog, a capital K or P moves like Left
// or Down.
TEST(Terminal, SequencesWithIntermediatesChangeNothing) {
  Session session;
  StartAndWait(session);
  int startPane = ActivePane(session.Term);
  session.Send(Bytes(KeyNameLeft));
  ASSERT_TRUE(session.WaitUntil([&] { return ActivePane(session.Term) != startPane; }));
  int pane = ActivePane(session.Term);
  int row = HighlightRow(session.Term, pane);
  session.Send(Bytes(KeyNameDown));
  ASSERT_TRUE(session.WaitUntil([&] { return HighlightRow(session.Term, pane) == row + 1; }));
  std::string afterDown = Describe(session.Term);
  session.Send(Bytes(KeyNameUp));
  ASSERT_TRUE(session.WaitUntil([&] { return HighlightRow(session.Term, pane) == row; }));
  for (const std::string& sequence :
       {"\x1b[" + std::string(50, '1') + " 4 2~", "\x1b[" + std::string(5000, '1') + " 4 2~",
        std::string("\x1b[?1;2$y\x1b[1;2$y\x1b[2 q"), std::string("\x1b[12 \x18\x1b[?5 \x1a"),
        std::string("\x1b(B\x1b F\x1b)0\x1b(K\x1b$)P"), "\x1b" + std::string(5000, '(') + "K",
        "\x1b]2;" + std::string(5000, 't') + "\x18"})
    session.Send(sequence);
  session.Send(Bytes(KeyNameDown));
  EXPECT_TRUE(session.WaitUntil([&] { return Describe(session.Term) == afterDown; }))
      << Describe(session.Term);
  session.Send(Bytes(KeyNameEsc));
  EXPECT_TRUE(ExitedWith(session.WaitExit(), 0));
  EXPECT_EQ(ReadFileBytes(session.GamePath()), session.GameImage());
}

// The value of the first record of a kind in the shim's log, -1 when there is none.
long Logged(Session& session, char kind) {
  for (const ShimEvent& e : session.Trace())
    if (e.Kind == kind) return e.Value;
  return -1;
}

// A cursor key whose bytes come apart (a slow link) is still the key, not Esc, which would end
// the program: after an Esc alone the program waits for the rest until EscDelayMs after the
// Esc came. The shim holds that wait until the rest is there, so the rest comes within it
// however slowly the test runs, and tells how long the wait was to be.
TEST(Terminal, CursorKeySplitBySlowLinkIsOneKey) {
  SessionOptions options;
  options.Shim = true;
  options.Environment = {"VELLORAN_SHIM_HOLD_KEY_WAITS=1"};
  Session session(options);
  StartAndWait(session);
  session.Send(Bytes(KeyNameRight));
  // The list pane is active (its double frame shows), so the Right has been read.
  ASSERT_TRUE(session.WaitForText(1, 8, "\u2554")) << Describe(session.Term);
  session.Send("\x1b");
  ASSERT_TRUE(session.WaitUntil([&] { return Logged(session, 'A') >= 0; }))
      << "the program waits for more after the Esc";
  long limit = Logged(session, 'T');
  long age = Logged(session, 'A');
  EXPECT_GT(limit, 0);
  EXPECT_LE(limit, EscDelayMs);
  EXPECT_GE(limit + age, EscDelayMs) << "the wait ends no sooner than EscDelayMs after the Esc";
  session.Send("[B");
  ASSERT_TRUE(session.WaitUntil([&] { return session.Term.At(3, 10) == U'['; }))
      << Describe(session.Term);
  EXPECT_TRUE(session.Running());
  session.Send("\x1b");
  EXPECT_TRUE(ExitedWith(session.WaitExit(), 0));
}

struct EarlyEndCase {
  const char* Name;
  int Rows;
  std::string ShimFailure;  // empty: the end comes from a signal
  int Signal;
  int CursorRow;  // where the cursor is left
  bool Scrolled;  // the terminal scrolled up by a line to make room below the grid
};

void PrintTo(const EarlyEndCase& c, std::ostream* os) {
  *os << c.Name;
}

class EarlyEnd : public ::testing::TestWithParam<EarlyEndCase> {};

// A run-time error or an end signal leaves the cursor at the start of the line below the
// grid, so that the message and the shell's prompt come below the last screen.
TEST_P(EarlyEnd, LeavesTheCursorBelowTheGrid) {
  const EarlyEndCase& c = GetParam();
  SessionOptions options;
  options.Rows = c.Rows;
  options.Shim = !c.ShimFailure.empty();
  options.ShimFailure = c.ShimFailure;
  Session session(options);
  StartAndWait(session);
  std::string title = session.Term.Text(1);
  std::string lastRow = session.Term.Text(25);
  if (c.Signal != 0)
    session.Signal(c.Signal);
  else
    session.Send(Bytes(KeyNameDown));  // its repaint is the write that fails
  int status = session.WaitExit();
  ASSERT_NE(status, -1);
  if (c.Signal != 0) {
    EXPECT_TRUE(KilledBy(status, c.Signal)) << status;
  } else {
    EXPECT_TRUE(ExitedWith(status, 5)) << status << session.Errors;
  }
  EXPECT_EQ(session.Term.CursorColumn(), 1);
  EXPECT_EQ(session.Term.CursorRow(), c.CursorRow) << Describe(session.Term);
  int shift = c.Scrolled ? 1 : 0;
  EXPECT_EQ(session.Term.Text(25 - shift), lastRow) << Describe(session.Term);
  EXPECT_EQ(session.Term.Text(1) == title, !c.Scrolled) << Describe(session.Term);
  ExpectTerminalGivenBack(session);
}

const EarlyEndCase EarlyEndCases[] = {
    {"RuntimeError", 25, "write1:3", 0, 25, true},
    {"Sigterm", 25, "", SIGTERM, 25, true},
    {"RuntimeErrorTallTerminal", 30, "write1:3", 0, 26, false},
    {"SigtermTallTerminal", 30, "", SIGTERM, 26, false},
};

INSTANTIATE_TEST_SUITE_P(Ways, EarlyEnd, ::testing::ValuesIn(EarlyEndCases),
                         [](const auto& p) { return std::string(p.param.Name); });

}  // namespace
