// A synthetic DUNE2.EXE in a temporary folder, a dump that changes every numeric value of
// its unit table, and the program run with the end-to-end tests' shim, which fails, signals
// or kills it at a chosen call on the game file.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "run_program.hpp"
#include "synthetic_game.hpp"
#include "test_support.hpp"
#include "velloran/tables.hpp"

inline constexpr const char* Journal = "DUNE2.EXE.velloran-journal";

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
    oldDump_ = Run({"--dump"}).Out;
  }
  std::string Game() const { return folder_.File("DUNE2.EXE"); }
  std::vector<unsigned char> Bytes() const { return ReadFileBytes(Game()); }
  // Whether anything has the journal's name, a symbolic link to nothing included.
  bool JournalLeft() const {
    return std::filesystem::symlink_status(folder_.File(Journal)).type() !=
           std::filesystem::file_type::not_found;
  }
  // A journal left by an apply killed right after its k-th write of the file.
  void KillApplyAfterWrite(int k) const {
    ASSERT_EQ(ApplyAll({"VELLORAN_SHIM_KILL_AFTER_PWRITE=" + std::to_string(k)}).Signal, SIGKILL);
    ASSERT_TRUE(JournalLeft());
  }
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
  std::string Text(const std::string& name) const {
    std::vector<unsigned char> bytes = ReadFileBytes(folder_.File(name));
    return std::string(bytes.begin(), bytes.end());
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
  std::string oldDump_;  // the dump of the old file
  int changed_ = 0;
};
