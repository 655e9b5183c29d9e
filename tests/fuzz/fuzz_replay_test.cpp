// Replays the seed corpora and every input the fuzzers ever found through the same checks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dump_reader_session.hpp"
#include "fuzz_session.hpp"

namespace {

// Replays every input of the folder (hidden files aside) through run and returns how many
// there were.
template <typename Run>
int ReplayFolderWith(const std::filesystem::path& folder, Run run) {
  EXPECT_TRUE(std::filesystem::is_directory(folder)) << folder;
  if (!std::filesystem::is_directory(folder)) return 0;
  int replayed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!entry.is_regular_file() || entry.path().filename().string()[0] == '.') continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<uint8_t> data(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(run(data.data(), data.size()), "") << entry.path();
    ++replayed;
  }
  return replayed;
}

int ReplayFolder(const std::filesystem::path& folder, FuzzInput kind) {
  return ReplayFolderWith(folder, [kind](const uint8_t* data, size_t size) {
    return RunFuzzSession(data, size, kind);
  });
}

int ReplayDumps(const std::filesystem::path& folder) {
  return ReplayFolderWith(folder, RunDumpReaderSession);
}

const std::filesystem::path Root = VELLORAN_FUZZ_DIR;

// Each target's seed corpus, which a missing or empty folder would let pass without running
// anything, and with it the inputs kept in its regression folder (none until a fuzzer finds
// one: script/fuzz says how to keep it).
void ReplayTarget(const char* kind, FuzzInput input) {
  EXPECT_GT(ReplayFolder(Root / ("corpus-" + std::string(kind)), input), 0) << "empty seed corpus";
  ReplayFolder(Root / "regressions" / kind, input);
}

TEST(FuzzReplay, Keys) {
  ReplayTarget("keys", FuzzInput::Keys);
}
TEST(FuzzReplay, Texts) {
  ReplayTarget("texts", FuzzInput::TextsAndKeys);
}
TEST(FuzzReplay, TerminalBytes) {
  ReplayTarget("terminal", FuzzInput::TerminalBytes);
}
TEST(FuzzReplay, Dumps) {
  EXPECT_GT(ReplayDumps(Root / "corpus-dumps"), 0) << "empty seed corpus";
  ReplayDumps(Root / "regressions" / "dumps");
}

}  // namespace
