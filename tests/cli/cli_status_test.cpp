// The exit statuses of the table modes: one meaning each, an error number only in the message,
// and a committed change never reported as a failure.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_program.hpp"
#include "synthetic_game.hpp"
#include "test_support.hpp"

namespace {

class StatusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    image_ = MakeSyntheticGame();
    ASSERT_TRUE(WriteFileBytes(Game(), image_));
  }
  std::string Game() const { return folder_.File("DUNE2.EXE"); }
  ProgramRun Run(const std::vector<std::string>& arguments, RunOptions options,
                 const std::string& input = "") const {
    return RunProgramWith(folder_.Path(), arguments, input, options);
  }
  // The cost of the tank (record 9, option 9), two bytes at their place in the file.
  int TankCost() const {
    return static_cast<int>(GetLittleEndian(ReadFileBytes(Game()), SyntheticOptionOffset(9, 9), 2));
  }

  TempFolder folder_;
  std::vector<unsigned char> image_;
};

RunOptions ToFullDevice() {
  RunOptions options;
  options.OutputTo = "/dev/full";
  return options;
}

RunOptions ToClosedPipe() {
  RunOptions options;
  options.OutputClosed = true;
  return options;
}

RunOptions WithShim(const std::string& failure) {
  RunOptions options;
  options.Environment = {"VELLORAN_SHIM_FAIL=" + failure,
                         std::string("LD_PRELOAD=") + VELLORAN_SHIM,
                         "ASAN_OPTIONS=verify_asan_link_order=0"};
  return options;
}

// The report goes to a full disk or to a reader that has gone: the change stands, standard
// error says so, and the status is the committed one.
TEST_F(StatusTest, ACommittedChangeWhoseReportCannotBeWrittenHasItsOwnStatus) {
  struct Case {
    const char* Name;
    std::vector<std::string> Arguments;
    RunOptions Options;
    const char* Reason;
  };
  const Case cases[] = {
      {"SetToFull", {"--set", "tank", "cost", "999"}, ToFullDevice(), "(error 28)"},
      {"ApplyToFull", {"--apply", "-"}, ToFullDevice(), "(error 28)"},
      {"SetToClosedPipe", {"--set", "tank", "cost", "999"}, ToClosedPipe(), "(error 32)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_TRUE(WriteFileBytes(Game(), image_));
    ProgramRun run = Run(c.Arguments, c.Options, "section,option,value\n9,9,999\n");
    EXPECT_EQ(run.Signal, 0);
    EXPECT_EQ(run.Code, 4) << run.Err;
    EXPECT_NE(run.Err.find("velloran: committed; the report could not be written: "),
              std::string::npos)
        << run.Err;
    EXPECT_NE(run.Err.find(std::string(c.Reason) + "; 1 value changed\n"), std::string::npos)
        << run.Err;
    EXPECT_EQ(TankCost(), 999);
  }
}

// Nothing was changed in these, and none is told as committed; the system's number is in the
// message and never the status.
TEST_F(StatusTest, AFailureOfTheSystemIsStatusThreeWithItsNumberInTheMessage) {
  struct Case {
    const char* Name;
    std::vector<std::string> Arguments;
    RunOptions Options;
    const char* Message;
  };
  const Case cases[] = {
      {"DumpToFull", {"--dump"}, ToFullDevice(), "cannot write the output: "},
      {"DryRunToFull",
       {"--set", "tank", "cost", "999", "-n"},
       ToFullDevice(),
       "cannot write the output: "},
      {"DumpReadFails", {"--dump"}, WithShim("pread:1"), "cannot read \"DUNE2.EXE\": "},
      {"SetReadFails",
       {"--set", "tank", "cost", "999"},
       WithShim("pread:1:1"),
       "cannot read \"DUNE2.EXE\": "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ProgramRun run = Run(c.Arguments, c.Options);
    EXPECT_EQ(run.Code, 3) << run.Err;
    EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
    EXPECT_NE(run.Err.find(" (error "), std::string::npos) << run.Err;
    EXPECT_EQ(run.Err.find("committed"), std::string::npos) << run.Err;
    EXPECT_EQ(run.Err.find("Runtime error"), std::string::npos) << run.Err;
    EXPECT_EQ(ReadFileBytes(Game()), image_);
  }
}

}  // namespace
