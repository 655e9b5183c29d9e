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

#include "run_program.hpp"
#include "synthetic_game.hpp"
#include "test_support.hpp"
#include "velloran/tables.hpp"

namespace {

constexpr const char* Journal = "DUNE2.EXE.velloran-journal";

class CommitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = MakeSyntheticGame();
    // Every numeric option changed: over a thousand values, so a stop in the middle shows.
    new_ = old_;
    for (int32_t r = 0; r < 27; ++r)
      for (int32_t k = 0; k < 47; ++k)
        if (UnitOptions[k].Type != 3) new_[static_cast<size_t>(SyntheticOptionOffset(r, k))] ^= 1;
    ASSERT_TRUE(WriteFileBytes(Game(), new_));
    dump_ = Run({"--dump"}).Out;
    ASSERT_FALSE(dump_.empty());
    for (size_t i = 0; i < old_.size(); ++i) changed_ += old_[i] != new_[i];
    ASSERT_GT(changed_, 1000);
    ASSERT_TRUE(WriteFileBytes(Game(), old_));
  }
  std::string Game() const { return folder_.File("DUNE2.EXE"); }
  std::vector<unsigned char> Bytes() const { return ReadFileBytes(Game()); }
  bool JournalLeft() const { return std::filesystem::exists(folder_.File(Journal)); }
  ProgramRun Run(const std::vector<std::string>& arguments, const std::string& input = "",
                 std::vector<std::string> shim = {}) const {
    RunOptions options;
    if (!shim.empty()) {
      options.Environment = std::move(shim);
      options.Environment.push_back(std::string("LD_PRELOAD=") + VELLORAN_SHIM);
      // The sanitizer runtime wants to come first among the libraries; the shim does not use it.
      options.Environment.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
    }
    return RunProgramWith(folder_.Path(), arguments, input, options);
  }
  ProgramRun ApplyAll(std::vector<std::string> shim) const {
    return Run({"--apply", "-"}, dump_, std::move(shim));
  }
  static std::string LastLine(const std::string& text) {
    size_t end = text.size() > 0 && text.back() == '\n' ? text.size() - 1 : text.size();
    size_t start = text.rfind('\n', end == 0 ? 0 : end - 1);
    return text.substr(start == std::string::npos ? 0 : start + 1, end - (start + 1));
  }

  TempFolder folder_;
  std::vector<unsigned char> old_;
  std::vector<unsigned char> new_;
  std::string dump_;
  int changed_ = 0;
};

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
    EXPECT_EQ(run.Code, failure == "pwrite:500:28" ? ENOSPC : EIO);
    EXPECT_NE(run.Err.find("the old values are back, nothing was changed"), std::string::npos)
        << run.Err;
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(Bytes(), old_);
    EXPECT_FALSE(JournalLeft());
  }
}

// When putting the old bytes back fails too, the message names every value that stays
// changed, and the journal kept puts them back at the next run.
TEST_F(CommitTest, WhenThePutBackFailsTooTheValuesLeftChangedAreNamedAndTheNextRunRestores) {
  ProgramRun run = ApplyAll({"VELLORAN_SHIM_FAIL=pwrite:3+"});
  EXPECT_EQ(run.Code, EIO);
  EXPECT_NE(run.Err.find("putting the old values back failed too"), std::string::npos) << run.Err;
  // The first two writes went out and could not be taken back; the third never did.
  size_t list = run.Err.rfind(": ");
  ASSERT_NE(list, std::string::npos);
  std::string named = run.Err.substr(list + 2);
  EXPECT_EQ(std::count(named.begin(), named.end(), ';'), 1) << named;
  EXPECT_TRUE(JournalLeft());
  ProgramRun next = Run({"--dump"});
  EXPECT_EQ(next.Code, 0) << next.Err;
  EXPECT_EQ(Bytes(), old_);
  EXPECT_FALSE(JournalLeft());
}

// A kill leaves a journal; the next run of any mode puts the old bytes back before it goes on.
TEST_F(CommitTest, AfterAKillAtAnyWriteTheNextRunOfEveryModePutsTheOldValuesBack) {
  struct Mode {
    std::vector<std::string> Arguments;
    int Code;
  };
  const Mode modes[] = {
      {{"--dump"}, 0},
      {{"--set", "0", "6", "50"}, 0},  // the value it had: nothing to write after the put-back
      {{"--apply", "-"}, 0},
      {{"--set", "0", "6", "50", "--dry-run"}, 0},
      {{}, 1},  // the editor, which then finds no terminal
  };
  int k = 1;
  for (const Mode& mode : modes) {
    for (int at : {k, changed_}) {
      SCOPED_TRACE(std::to_string(at) + (mode.Arguments.empty() ? "" : " " + mode.Arguments[0]));
      ASSERT_TRUE(WriteFileBytes(Game(), old_));
      ProgramRun killed = ApplyAll({"VELLORAN_SHIM_KILL_AFTER_PWRITE=" + std::to_string(at)});
      ASSERT_EQ(killed.Signal, SIGKILL);
      ASSERT_TRUE(JournalLeft());
      EXPECT_NE(Bytes(), old_);
      ProgramRun next = Run(mode.Arguments, "section,option,value\n");
      EXPECT_EQ(next.Code, mode.Code) << next.Err;
      EXPECT_NE(next.Err.find("velloran: \"DUNE2.EXE\": a change was cut short; the old bytes of " +
                              std::to_string(changed_) + " values are back from its journal\n"),
                std::string::npos)
          << next.Err;
      EXPECT_EQ(Bytes(), old_);
      EXPECT_FALSE(JournalLeft());
    }
    k += 300;
  }
}

TEST_F(CommitTest, AJournalOfAnotherFileIsLeftAloneAndAnIncompleteOneIsRemoved) {
  ASSERT_EQ(ApplyAll({"VELLORAN_SHIM_KILL_AFTER_PWRITE=10"}).Signal, SIGKILL);
  std::vector<unsigned char> mixed = Bytes();
  // The same name, another file: its copy put in its place.
  std::filesystem::copy_file(Game(), folder_.File("copy"));
  std::filesystem::rename(folder_.File("copy"), Game());
  ProgramRun other = Run({"--dump"});
  EXPECT_EQ(other.Code, 1);
  EXPECT_NE(other.Err.find("is for another file"), std::string::npos) << other.Err;
  EXPECT_EQ(other.Out, "");
  EXPECT_TRUE(JournalLeft());
  EXPECT_EQ(Bytes(), mixed);

  // Cut short: the checksum at its end is gone.
  std::vector<unsigned char> journal = ReadFileBytes(folder_.File(Journal));
  journal.resize(journal.size() - 3);
  ASSERT_TRUE(WriteFileBytes(folder_.File(Journal), journal));
  ProgramRun cut = Run({"--dump"});
  EXPECT_EQ(cut.Code, 0);
  EXPECT_NE(cut.Err.find("removed the incomplete journal"), std::string::npos) << cut.Err;
  EXPECT_FALSE(JournalLeft());
  EXPECT_EQ(Bytes(), mixed);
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

// --dry-run writes no journal and no byte.
TEST_F(CommitTest, ADryRunWritesNothing) {
  ProgramRun run = Run({"--apply", "-", "-n"}, dump_, {"VELLORAN_SHIM_KILL_AFTER_PWRITE=1"});
  EXPECT_EQ(run.Code, 0) << run.Err;
  EXPECT_NE(run.Out.find(" values would be changed (dry run: nothing written)"), std::string::npos);
  EXPECT_EQ(Bytes(), old_);
  EXPECT_FALSE(JournalLeft());
}

}  // namespace
