// All or nothing: a whole-table --apply, with the shim sending a signal, failing a call or
// killing the program at a chosen write of the game file. The file holds all the old values
// or all the new ones, and a journal left by a kill is put back by the next run of any mode.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "commit_fixture.hpp"

namespace {

TEST_F(CommitTest, AnEndSignalDuringTheWriteWaitsUntilTheChangeIsWhole) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    for (int k : {1, 600}) {
      SCOPED_TRACE(std::to_string(signal) + " at write " + std::to_string(k));
      ASSERT_TRUE(WriteFileBytes(Game(), old_));
      ProgramRun run = ApplyAll({"VELLORAN_SHIM_SIGNAL_AFTER_PWRITE=" + std::to_string(k) + ":" +
                                 std::to_string(signal)});
      EXPECT_EQ(run.Signal, signal) << run.Err;
      EXPECT_EQ(Bytes(), new_);
      EXPECT_FALSE(JournalLeft());
      EXPECT_NE(LastLine(run.Err).find("came during the change; the change was made in full"),
                std::string::npos)
          << run.Err;
      EXPECT_NE(run.Out.find(std::to_string(changed_) + " values changed\n"), std::string::npos);
    }
  }
}

TEST_F(CommitTest, AFailingWriteOrSyncPutsTheOldBytesBack) {
  const std::vector<std::string> failures = {"pwrite:1", "pwrite:700",
                                             "pwrite:" + std::to_string(changed_), "fdatasync:1",
                                             "pwrite:500:28"};
  for (const std::string& failure : failures) {
    SCOPED_TRACE(failure);
    ProgramRun run = ApplyAll({"VELLORAN_SHIM_FAIL=" + failure});
    EXPECT_EQ(run.Code, 3);
    EXPECT_NE(run.Err.find(failure == "pwrite:500:28" ? "(error 28)" : "(error 5)"),
              std::string::npos)
        << run.Err;
    EXPECT_NE(run.Err.find("the old values are back, nothing was changed"), std::string::npos)
        << run.Err;
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(Bytes(), old_);
    EXPECT_FALSE(JournalLeft());
  }
}

// When putting the old bytes back fails too, the message names every value that stays
// changed; a mode that only reads shows the old values and leaves the journal, which the next
// change puts back.
TEST_F(CommitTest, WhenThePutBackFailsTooTheValuesLeftChangedAreNamedAndTheNextChangeRestores) {
  ProgramRun run = ApplyAll({"VELLORAN_SHIM_FAIL=pwrite:3+"});
  EXPECT_EQ(run.Code, 3);
  EXPECT_NE(run.Err.find("putting the old values back failed too"), std::string::npos) << run.Err;
  // The first two writes went out and could not be taken back; the third never did.
  size_t list = run.Err.rfind(": ");
  ASSERT_NE(list, std::string::npos);
  std::string named = run.Err.substr(list + 2);
  EXPECT_EQ(std::count(named.begin(), named.end(), ';'), 1) << named;
  EXPECT_TRUE(JournalLeft());
  std::vector<unsigned char> mixed = Bytes();
  ProgramRun dump = Run({"--dump"});
  EXPECT_EQ(dump.Code, 0) << dump.Err;
  EXPECT_EQ(dump.Out, oldDump_);
  EXPECT_EQ(Bytes(), mixed);
  EXPECT_TRUE(JournalLeft());
  ProgramRun next = Run({"--set", "0", "6", "50"});
  EXPECT_EQ(next.Code, 0) << next.Err;
  EXPECT_EQ(Bytes(), old_);
  EXPECT_FALSE(JournalLeft());
}

// A kill leaves a journal. A mode that only reads shows the old values and changes nothing;
// the next change or the editor puts the old bytes back before it goes on, and a kill in the
// middle of that put-back leaves a journal that the next one finishes.
TEST_F(CommitTest, AfterAKillAtAnyWriteTheNextRunOfEveryModeSeesOrPutsBackTheOldValues) {
  struct Mode {
    std::vector<std::string> Arguments;
    bool Changes;
    int Code;
  };
  const Mode modes[] = {
      {{"--dump"}, false, 0},
      {{"--set", "0", "6", "51", "--dry-run"}, false, 0},
      {{"--set", "0", "6", "50"},
       true,
       0},  // the value it had: nothing to write after the put-back
      {{"--apply", "-"}, true, 0},
      {{}, true, 1},  // the editor, which then finds no terminal
  };
  const std::string found = "velloran: \"DUNE2.EXE\": a change was cut short; ";
  const std::string restored = found + "the old bytes of " + std::to_string(changed_) +
                               " values are back from its journal\n";
  const std::string pending = found +
                              "the next change (or the editor) puts back the old bytes of " +
                              std::to_string(changed_) + " values";
  int k = 1;
  for (const Mode& mode : modes) {
    for (int at : {k, changed_}) {
      SCOPED_TRACE(std::to_string(at) + (mode.Arguments.empty() ? "" : " " + mode.Arguments[0]));
      ASSERT_TRUE(WriteFileBytes(Game(), old_));
      KillApplyAfterWrite(at);
      std::vector<unsigned char> mixed = Bytes();
      EXPECT_NE(mixed, old_);
      ProgramRun next = Run(mode.Arguments, "section,option,value\n");
      EXPECT_EQ(next.Code, mode.Code) << next.Err;
      EXPECT_NE(next.Err.find(mode.Changes ? restored : pending), std::string::npos) << next.Err;
      EXPECT_EQ(Bytes(), mode.Changes ? old_ : mixed);
      EXPECT_EQ(JournalLeft(), !mode.Changes);
      if (mode.Arguments.size() == 1 && !mode.Changes) {
        EXPECT_EQ(next.Out, oldDump_);
      }
    }
    k += 300;
  }
  // Killed at the j-th write of a put-back, then put back by the next change.
  for (int j : {1, 2, changed_ / 2, changed_}) {
    SCOPED_TRACE("put-back killed at " + std::to_string(j));
    ASSERT_TRUE(WriteFileBytes(Game(), old_));
    KillApplyAfterWrite(changed_);
    ProgramRun killed = Run({"--set", "0", "6", "50"}, "",
                            {"VELLORAN_SHIM_KILL_AFTER_PWRITE=" + std::to_string(j)});
    ASSERT_EQ(killed.Signal, SIGKILL);
    EXPECT_TRUE(JournalLeft());
    EXPECT_EQ(Run({"--dump"}).Out, oldDump_);
    ProgramRun next = Run({"--set", "0", "6", "50"});
    EXPECT_EQ(next.Code, 0) << next.Err;
    EXPECT_EQ(Bytes(), old_);
    EXPECT_FALSE(JournalLeft());
  }
}

// A second run that starts while a change is between its journal and its first write finds
// the file locked and leaves the journal alone; the change killed right after, the next run
// puts it back.
TEST_F(CommitTest, ASecondRunDuringAChangeLeavesItsJournalAlone) {
  const std::string binary = VELLORAN_BINARY;
  const std::string second = "cd '" + folder_.Path() + "' && for m in --dump '--set 0 6 51' " +
                             "'--set 0 6 51 -n'; do '" + binary + "' $m >/dev/null 2>>second.err;" +
                             " echo $? >>second.codes; done";
  ProgramRun killed = ApplyAll(
      {"VELLORAN_SHIM_RUN_BEFORE_PWRITE=1:" + second, "VELLORAN_SHIM_KILL_AFTER_PWRITE=1"});
  ASSERT_EQ(killed.Signal, SIGKILL);
  EXPECT_EQ(Text("second.codes"), "1\n1\n1\n");
  EXPECT_NE(Text("second.err").find("in use by another program"), std::string::npos)
      << Text("second.err");
  EXPECT_TRUE(JournalLeft());
  ProgramRun next = Run({"--set", "0", "6", "50"});
  EXPECT_EQ(next.Code, 0) << next.Err;
  EXPECT_EQ(Bytes(), old_);
  EXPECT_FALSE(JournalLeft());
}

// The size is asked before each value: a file cut short during the loop is never grown again.
TEST_F(CommitTest, AFileShortenedDuringTheWriteIsNeitherGrownNorLeftChanged) {
  const long cut = SyntheticTableBase + 20 * SyntheticRecordSize;
  ProgramRun run = ApplyAll({"VELLORAN_SHIM_TRUNCATE_AFTER_PWRITE=300:" + std::to_string(cut)});
  EXPECT_EQ(run.Code, 1);
  EXPECT_NE(run.Err.find("the file was shortened by another program"), std::string::npos)
      << run.Err;
  std::vector<unsigned char> bytes = Bytes();
  ASSERT_EQ(static_cast<long>(bytes.size()), cut);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), old_.begin()));
  EXPECT_FALSE(JournalLeft());
}

// Cut between the program's last look at the size and its write, the file would be grown by
// that write: the size is looked at again after it, and what the write added is cut off back
// to where the value begins. A cut further back cannot be told from the gap the write filled,
// so the message says where the file ends now and what the gap holds: zeros and old values.
TEST_F(CommitTest, AFileCutRightBeforeAWriteIsNotLeftGrown) {
  int32_t offset = 0;
  for (int32_t r = 0, n = 0; r < 27 && n < 300; ++r)
    for (int32_t k = 0; k < 47 && n < 300; ++k)
      if (UnitOptions[k].Type != 3 && ++n == 300) offset = SyntheticOptionOffset(r, k);
  for (long cut : {long{offset} + 1, long{offset} - 50}) {
    SCOPED_TRACE("cut at " + std::to_string(cut) + ", the value at " + std::to_string(offset));
    ASSERT_TRUE(WriteFileBytes(Game(), old_));
    ProgramRun run = ApplyAll({"VELLORAN_SHIM_TRUNCATE_BEFORE_PWRITE=300:" + std::to_string(cut)});
    EXPECT_EQ(run.Code, 1);
    EXPECT_NE(run.Err.find("the file was shortened by another program; the old values are back"),
              std::string::npos)
        << run.Err;
    EXPECT_NE(run.Err.find("the file now ends at byte " + std::to_string(offset) + ", where"),
              std::string::npos)
        << run.Err;
    std::vector<unsigned char> bytes = Bytes();
    ASSERT_EQ(static_cast<long>(bytes.size()), offset);
    const long kept = std::min(cut, long{offset});
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + kept, old_.begin()));
    for (long i = kept; i < offset; ++i)
      ASSERT_TRUE(bytes[i] == 0 || bytes[i] == old_[i]) << "byte " << i;
    EXPECT_FALSE(JournalLeft());
  }
}

// --dry-run writes no journal and no byte.
TEST_F(CommitTest, ADryRunWritesNothing) {
  ProgramRun run = Run({"--apply", "-", "-n"}, dump_, {"VELLORAN_SHIM_KILL_AFTER_PWRITE=1"});
  EXPECT_EQ(run.Code, 0) << run.Err;
  EXPECT_NE(run.Out.find(" values would be changed (dry run: nothing written)"), std::string::npos);
  EXPECT_EQ(Bytes(), old_);
  EXPECT_FALSE(JournalLeft());
}

}  // namespace
