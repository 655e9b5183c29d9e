/*
 * Turns the emulator's screen and the session's recorded state into answers the end-to-end tests
 * can assert on. The screen helpers recognise the editor by text at fixed cells, with rows and
 * columns counted from 1, so a change of its layout must be followed here.
 */
#include "e2e_checks.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <vector>

bool StartScreenShown(const Emulator& term) {
  return term.Shows(1, 1, "\u2550\u2550 Velloran \u2550\u2550") && term.Shows(5, 4, "Units") &&
         term.Shows(5, 9, "Carryall") && term.Shows(34, 4, "Short name ID");
}

int ActivePane(const Emulator& term) {
  constexpr const char* DoubleCorner = "\u2554";
  if (term.Shows(1, 3, DoubleCorner)) return 1;
  if (term.Shows(1, 8, DoubleCorner)) return 2;
  if (term.Shows(30, 3, DoubleCorner)) return 3;
  return 0;
}

int HighlightRow(const Emulator& term, int pane) {
  struct Span {
    int Column, First, Last;
  };
  const Span spans[] = {{3, 4, 5}, {3, 9, 23}, {32, 4, 23}};
  // The pane must be 1 to 3, so a 0 from ActivePane must not be passed on. Pane 3 takes spans[2]:
  // column 32, rows 4 to 23.
  const Span& s = spans[pane - 1];
  for (int r = s.First; r <= s.Last; ++r)
    if (term.At(s.Column, r) == U'[') return r;
  return 0;
}

std::string Describe(const Emulator& term) {
  std::string s;
  for (int r = 1; r <= term.Rows(); ++r) s += term.Text(r) + "\n";
  return s;
}

void StartAndWait(Session& session, int timeoutMs) {
  session.Start();
  // A failed ASSERT returns from this helper only; the calling test runs on.
  ASSERT_TRUE(session.WaitUntil([&] { return StartScreenShown(session.Term); }, timeoutMs))
      << Describe(session.Term) << session.Errors;
}

void ExpectTerminalGivenBack(Session& session) {
  EXPECT_TRUE(SameAttributes(session.Attributes(), session.AttributesAtStart()))
      << "now:    " << DescribeAttributes(session.Attributes())
      << "\nbefore: " << DescribeAttributes(session.AttributesAtStart());
  EXPECT_EQ(session.DescriptorFlags(), session.DescriptorFlagsAtStart());
  EXPECT_EQ(ModesLeftSet(session.Output), std::vector<std::string>{});
  EXPECT_TRUE(session.Term.CursorVisible);
  EXPECT_FALSE(session.Term.AltScreen);
}

bool ExitedWith(int status, int code) {
  // The exit code has meaning only after a normal exit, so that is tested first.
  return WIFEXITED(status) && WEXITSTATUS(status) == code;
}

bool KilledBy(int status, int number) {
  return WIFSIGNALED(status) && WTERMSIG(status) == number;
}
