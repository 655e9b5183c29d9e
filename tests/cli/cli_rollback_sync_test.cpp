// After a failed write of a change the old bytes are put back and forced to the disk before
// the run ends: the shim's record of the calls on the game file shows a sync after the last
// write.

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "run_program.hpp"
#include "synthetic_game.hpp"
#include "test_support.hpp"

namespace {

// The shim's records (a letter and a number per line) among the lines of standard error.
std::vector<std::string> CallRecords(const std::string& err) {
  std::vector<std::string> records;
  std::istringstream lines(err);
  std::string line;
  while (std::getline(lines, line))
    if (line.size() >= 2 && std::string("RWSDCo").find(line[0]) != std::string::npos &&
        line.find_first_not_of("-0123456789", 1) == std::string::npos)
      records.push_back(line);
  return records;
}

TEST(RollbackSyncTest, AfterAFailedWriteThePutBackIsSyncedBeforeTheFileIsClosed) {
  TempFolder folder;
  std::vector<unsigned char> old = MakeSyntheticGame();
  ASSERT_TRUE(WriteFileBytes(folder.File("DUNE2.EXE"), old));
  // Two values, so that the first is on the disk when the second fails and must be put back.
  const std::string mod =
      "section,option,value\n"
      "0,6,51\n"
      "1,6,52\n";
  RunOptions options;
  options.Environment = {"VELLORAN_SHIM_FAIL=pwrite:2", "VELLORAN_SHIM_WRITES_FD=2",
                         std::string("LD_PRELOAD=") + VELLORAN_SHIM,
                         "ASAN_OPTIONS=verify_asan_link_order=0"};
  ProgramRun run = RunProgramWith(folder.Path(), {"--apply", "-"}, mod, options);
  EXPECT_NE(run.Code, 0);
  EXPECT_NE(run.Err.find("the old values are back"), std::string::npos) << run.Err;
  EXPECT_EQ(ReadFileBytes(folder.File("DUNE2.EXE")), old);

  std::vector<std::string> records = CallRecords(run.Err);
  int failedWrite = -1;
  int lastWrite = -1;
  int syncAfter = -1;
  int close = -1;
  for (int i = 0; i < static_cast<int>(records.size()); ++i) {
    const std::string& r = records[static_cast<size_t>(i)];
    if (r == "W-1" && failedWrite < 0) failedWrite = i;
    if (r[0] == 'W' && r != "W-1") lastWrite = i;
    if ((r == "D0" || r == "S0") && failedWrite >= 0 && i > lastWrite) syncAfter = i;
    if (r[0] == 'C') close = i;
  }
  std::string all;
  for (const std::string& r : records) all += r + " ";
  ASSERT_GE(failedWrite, 0) << all;
  EXPECT_GT(lastWrite, failedWrite) << "the first value put back: " << all;
  EXPECT_GT(syncAfter, lastWrite) << "a sync after the put-back: " << all;
  if (close >= 0) {
    EXPECT_LT(syncAfter, close) << all;
  }
}

}  // namespace
