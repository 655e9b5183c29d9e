// The neutral terminal driver over the in-memory port: key timing, one write per refresh, the
// repaint after a resize and the restore after an end event, on a clock of the test's own.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_terminal_port.hpp"
#include "terminal.hpp"
#include "velloran/console.hpp"

namespace {

constexpr int Esc = 27;

class TerminalDriver : public ::testing::Test {
 protected:
  void SetUp() override { ResetFake(); }
  void TearDown() override { ConsoleAbort(); }

  // Takes the terminal; the position request and the attributes request are the first write.
  void Start() {
    ASSERT_TRUE(ConsoleStartTerminal()) << Fake.Said;
    ASSERT_EQ(Fake.Writes.size(), 1u);
    EXPECT_EQ(Fake.Writes[0], "\x1b[6n\x1b[c");
  }

  void Type(int64_t at, const std::string& bytes) { Fake.Input.push_back({at, bytes}); }
};

// The last cell is left out: writing it would scroll the grid.
int FilledColumns(int row) {
  return row == ScreenRows ? ScreenColumns - 1 : ScreenColumns;
}

// Letters in every cell; the cursor ends in the last cell.
void FillGrid() {
  for (int row = 1; row <= ScreenRows; ++row) {
    PutCursor(1, row);
    for (int column = 1; column <= FilledColumns(row); ++column)
      PutChar(static_cast<unsigned char>('A' + (row + column) % 26));
  }
}

struct TimingCase {
  const char* Name;
  std::vector<FakeChunk> Chunks;
  std::vector<int> Keys;
  int64_t FirstKeyAt;  // the clock when the first key is handed out
};

void PrintTo(const TimingCase& c, std::ostream* os) {
  *os << c.Name;
}

class KeyTiming : public TerminalDriver, public ::testing::WithParamInterface<TimingCase> {};

// A lone Esc is the Esc key once 50 ms pass without more; a sequence already begun gets
// 100 ms to complete.
TEST_P(KeyTiming, KeysAndWhenTheyAreDecided) {
  Start();
  for (const FakeChunk& chunk : GetParam().Chunks) Type(chunk.At, chunk.Bytes);
  std::vector<int> keys;
  int64_t firstAt = -1;
  while (keys.size() < GetParam().Keys.size()) {
    keys.push_back(TerminalReadKey());
    if (firstAt < 0) firstAt = Fake.Now;
  }
  EXPECT_EQ(keys, GetParam().Keys);
  EXPECT_EQ(firstAt, GetParam().FirstKeyAt);
}

const TimingCase TimingCases[] = {
    {"LoneEsc", {{100, "\x1b"}}, {Esc}, 150},
    {"CursorKeySplit40msApart", {{100, "\x1b"}, {140, "[B"}}, {KeyDown}, 140},
    {"EscThenLetterTooLate", {{100, "\x1b"}, {151, "x"}}, {Esc, 'x'}, 150},
    {"BegunSequenceGets100ms", {{100, "\x1b["}, {190, "A"}}, {KeyUp}, 190},
    {"BegunSequenceGivenUp", {{100, "\x1b["}, {201, "Ax"}}, {'A', 'x'}, 201},
    {"EscEscIsTwoKeys", {{100, "\x1b\x1b"}}, {Esc, Esc}, 100},
    // Longer than the input buffer, over several reads: swallowed whole.
    {"OverlongStringAcrossReads",
     {{10, "\x1b]2;" + std::string(3000, 'x')}, {20, std::string(3000, 'x')}, {30, "42\x07q"}},
     {'q'},
     30},
    {"OverlongSequenceAcrossReads",
     {{10, "\x1b[" + std::string(4094, '1')}, {20, std::string(5000, '2')}, {30, "42~q"}},
     {'q'},
     30},
    // The rest of an overlong sequence that stops coming is given up like a begun one.
    {"OverlongSequenceThatStops", {{10, "\x1b[" + std::string(5000, '1')}, {200, "4"}}, {'4'}, 200},
};

INSTANTIATE_TEST_SUITE_P(Input, KeyTiming, ::testing::ValuesIn(TimingCases),
                         [](const auto& p) { return std::string(p.param.Name); });

TEST_F(TerminalDriver, OneWritePerKeyAndNoneWhenNothingChanged) {
  Start();
  PutText("hello");
  Type(10, "a");
  Type(20, "b");
  Type(30, "c");
  EXPECT_EQ(TerminalReadKey(), 'a');
  ASSERT_EQ(Fake.Writes.size(), 2u);  // the first screen
  EXPECT_NE(Fake.Writes[1].find("hello"), std::string::npos);
  PutText("!");
  EXPECT_EQ(TerminalReadKey(), 'b');
  ASSERT_EQ(Fake.Writes.size(), 3u);
  EXPECT_NE(Fake.Writes[2].find('!'), std::string::npos);
  EXPECT_EQ(Fake.Writes[2].find("hello"), std::string::npos);
  EXPECT_EQ(TerminalReadKey(), 'c');
  EXPECT_EQ(Fake.Writes.size(), 3u);
}

TEST_F(TerminalDriver, ResizeRepaintsTheWholeGrid) {
  Start();
  FillGrid();
  Type(10, "a");
  Fake.Events.push_back({20, PortResized, 0, 100, 30});
  Type(30, "b");
  EXPECT_EQ(TerminalReadKey(), 'a');
  std::string first = Fake.Writes.back();
  EXPECT_EQ(TerminalReadKey(), 'b');
  ASSERT_EQ(Fake.Writes.size(), 3u);
  std::string again = Fake.Writes[2];
  for (int row = 1; row <= ScreenRows; ++row) {
    std::string text;
    for (int column = 1; column <= FilledColumns(row); ++column)
      text += static_cast<char>(ConsoleCell(column, row));
    EXPECT_NE(again.find(text), std::string::npos) << "row " << row;
  }
}

struct CutCase {
  const char* Name;
  int RoomAfterEnd;  // the terminal's room for output once the end event came
  bool RestoreSent;
};

void PrintTo(const CutCase& c, std::ostream* os) {
  *os << c.Name;
}

class EndMidWrite : public TerminalDriver, public ::testing::WithParamInterface<CutCase> {};

// An end event that comes while a repaint is stuck half-way ends the run at once: the cut
// sequence is cancelled, the scroll region reset, synchronized update ended, the cursor shown
// and put below the grid when the terminal takes it; the terminal is given back and the run
// ends as the event asks, within 50 ms of the event either way.
TEST_P(EndMidWrite, RestoresAndEnds) {
  Start();
  FillGrid();
  Fake.Room = 300;
  Fake.Events.push_back({40, PortEndAsked, 15, 0, 0, GetParam().RoomAfterEnd});
  Type(60, "a");
  size_t before = Fake.Writes.size();
  try {
    TerminalReadKey();
    FAIL() << "the run went on";
  } catch (const FakeEnd& end) {
    EXPECT_TRUE(end.ByEvent);
    EXPECT_EQ(end.Code, 15);
  }
  EXPECT_EQ(Fake.GiveBacks, 1);
  EXPECT_LE(Fake.Now, 40 + 50);
  ASSERT_GE(Fake.Writes.size(), before + 2);
  EXPECT_EQ(Fake.Writes[before].size(), 300u);
  std::string restore = WrittenSince(before + 1);
  if (GetParam().RestoreSent) {
    EXPECT_EQ(restore, "\x18\x1b[r\x1b[25;80H\x1b[?2026l\x1b[?25h\x1b[25;1H\n");
  } else {
    EXPECT_EQ(restore, "");
  }
}

const CutCase CutCases[] = {
    {"TerminalReadsAgain", -1, true},
    {"TerminalReadsNothing", 0, false},
};

INSTANTIATE_TEST_SUITE_P(Ways, EndMidWrite, ::testing::ValuesIn(CutCases),
                         [](const auto& p) { return std::string(p.param.Name); });

struct FailureCase {
  const char* Name;
  int WriteError;  // every write fails with it once the terminal is taken
  int ReadError;   // the input is gone with it after the typed "a"
  std::vector<FakeEvent> Events;
  bool EndsByEvent;  // the hangup's end event decides
};

void PrintTo(const FailureCase& c, std::ostream* os) {
  *os << c.Name;
}

class FailedTerminal : public TerminalDriver, public ::testing::WithParamInterface<FailureCase> {};

// A failed terminal ends nothing: the driver gives it back once, below the grid, keeps the
// error for the application, and from then on answers every key wait at once with Esc and
// writes nothing, however often the loops above flush and wait. A lost input followed by the
// hangup's end event still ends as the event asks.
TEST_P(FailedTerminal, GivesBackAndAnswersEscFromThenOn) {
  const FailureCase& c = GetParam();
  Start();
  FillGrid();
  Type(10, "a");
  Fake.WriteError = c.WriteError;
  Fake.ReadError = c.ReadError;
  for (const FakeEvent& e : c.Events) Fake.Events.push_back(e);
  try {
    if (c.ReadError != 0) {
      EXPECT_EQ(NextKey(), 'a');
    }
    EXPECT_EQ(NextKey(), Esc);
    EXPECT_FALSE(c.EndsByEvent) << "the run went on";
  } catch (const FakeEnd& end) {
    EXPECT_TRUE(c.EndsByEvent);
    EXPECT_TRUE(end.ByEvent);
    EXPECT_EQ(end.Code, 1);
    EXPECT_EQ(Fake.GiveBacks, 1);
    return;
  }
  EXPECT_EQ(ConsoleFailure(), 5);
  EXPECT_EQ(Fake.GiveBacks, 1);
  EXPECT_FALSE(Fake.Taken);
  EXPECT_EQ(Fake.Said, "");
  size_t writes = Fake.Writes.size();
  int64_t now = Fake.Now;
  for (int i = 0; i < 3; ++i) {
    PutText("more");
    EXPECT_TRUE(KeyReady());
    WaitUntilKeyReady();
    EXPECT_EQ(NextKey(), Esc);
  }
  ConsoleEnd();
  EXPECT_EQ(Fake.Writes.size(), writes);
  EXPECT_EQ(Fake.Now, now);
  EXPECT_EQ(Fake.GiveBacks, 1);
  EXPECT_EQ(ConsoleFailure(), 5);
}

const FailureCase FailureCases[] = {
    {"OutputFails", 5, 0, {}, false},
    {"InputGone", 0, 5, {}, false},
    {"InputGoneThenHangup", 0, 5, {{100, PortEndAsked, 1}}, true},
};

INSTANTIATE_TEST_SUITE_P(Ways, FailedTerminal, ::testing::ValuesIn(FailureCases),
                         [](const auto& p) { return std::string(p.param.Name); });

// A terminal that answers the attributes request but has no position report ends the wait
// for the report at once; the grid cursor starts at the bottom left.
TEST_F(TerminalDriver, AttributesAnswerWithoutPositionReportEndsTheWait) {
  Fake.Input.clear();
  Type(3, "\x1b[?1;2c");
  Type(4, "z");
  ASSERT_TRUE(ConsoleStartTerminal());
  EXPECT_EQ(Fake.Now, 3);
  EXPECT_EQ(ConsoleCursorColumn(), 1);
  EXPECT_EQ(ConsoleCursorRow(), ScreenRows);
  EXPECT_EQ(TerminalReadKey(), 'z');
}

}  // namespace
