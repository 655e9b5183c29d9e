// The editor with --values: the value column shows the decoded current values of the
// highlighted record, read again at every draw; without the option nothing changes.

#include <gtest/gtest.h>

#include <string>

#include "e2e_checks.hpp"
#include "pty_session.hpp"
#include "synthetic_game.hpp"

namespace {

constexpr int ValueColumn = 59;
constexpr int FirstOptionRow = 4;

std::string ValueCells(const Emulator& term, int option) {
  return term.Text(FirstOptionRow + option, ValueColumn, ValueColumn + 17);
}

std::string Padded(std::string text) {
  text.resize(18, ' ');
  return text;
}

// Runs the program until the start screen shows, then quits it; returns everything written.
std::string StartScreenOutput(std::vector<std::string> arguments) {
  SessionOptions options;
  options.Arguments = std::move(arguments);
  Session session(options);
  StartAndWait(session);
  session.Send("\x1b");
  EXPECT_TRUE(ExitedWith(session.WaitExit(), 0));
  return session.Output;
}

TEST(Values, TheValueColumnShowsDecodedValuesAndASavedValueAtOnce) {
  SessionOptions options;
  options.Arguments = {"--values"};
  options.EditGame = [](std::vector<unsigned char>& image) {
    PutLittleEndian(image, SyntheticOptionOffset(0, 15), 0xF6, 1);  // a signed byte
    PutLittleEndian(image, SyntheticOptionOffset(1, 6), 0xFFFF, 2);
  };
  Session session(options);
  StartAndWait(session);
  EXPECT_EQ(ValueCells(session.Term, 0), Padded("100"));  // Short name ID
  EXPECT_EQ(ValueCells(session.Term, 1), Padded(std::string(LongNameText).substr(0, 18)));
  EXPECT_EQ(ValueCells(session.Term, 3), Padded("<no reference>"));
  EXPECT_EQ(ValueCells(session.Term, 6), Padded("50"));  // Hit points
  EXPECT_EQ(ValueCells(session.Term, 15), Padded("-10"));

  // The next record: the values are read again for it.
  session.Send("\x1b[C\x1b[B");
  ASSERT_TRUE(session.WaitUntil([&] { return ValueCells(session.Term, 6) == Padded("-1"); }))
      << Describe(session.Term);
  EXPECT_EQ(ValueCells(session.Term, 0), Padded("101"));

  // Hit points of 'Thopter, saved: the column shows the new value once the dialog is over.
  session.Send("\x1b[C\x1b[B\x1b[B\x1b[B\x1b[B\x1b[B\x1b[B\r");
  ASSERT_TRUE(session.WaitForText(19, 12, "__________________")) << Describe(session.Term);
  session.Send("4321\r");
  ASSERT_TRUE(session.WaitForText(49, 12, "Saved.")) << Describe(session.Term);
  session.Send("x");
  ASSERT_TRUE(session.WaitUntil([&] { return ValueCells(session.Term, 6) == Padded("4321"); }))
      << Describe(session.Term);
  session.Send("\x1b");
  EXPECT_TRUE(ExitedWith(session.WaitExit(), 0));
  EXPECT_EQ(GetLittleEndian(ReadFileBytes(session.GamePath()), SyntheticOptionOffset(1, 6), 2),
            4321u);
}

TEST(Values, WithoutTheOptionTheProgramWritesTheSameBytesAsOnTheDefaultFile) {
  std::string plain = StartScreenOutput({});
  EXPECT_EQ(StartScreenOutput({"DUNE2.EXE"}), plain);
  EXPECT_NE(StartScreenOutput({"--values"}), plain);
  Session session;
  StartAndWait(session);
  EXPECT_EQ(ValueCells(session.Term, 0), Padded("2"));
  EXPECT_EQ(ValueCells(session.Term, 14), Padded("1"));
}

}  // namespace
