// Replays the seed corpora and every input the fuzzers ever found through the same checks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz_session.hpp"

namespace {

// Replays every input of the folder (hidden files aside) and returns how many there were.
int ReplayFolder(const std::filesystem::path& folder, FuzzInput kind) {
  EXPECT_TRUE(std::filesystem::is_directory(folder)) << folder;
  if (!std::filesystem::is_directory(folder)) return 0;
  int replayed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!entry.is_regular_file() || entry.path().filename().string()[0] == '.') continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<uint8_t> data(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(RunFuzzSession(data.data(), data.size(), kind), "") << entry.path();
    ++replayed;
  }
  return replayed;
}

const std::filesystem::path Root = VELLORAN_FUZZ_DIR;

// A seed corpus that is missing or empty would let the replay pass without running anything;
// the regression folders may well be empty.
TEST(FuzzReplay, KeyCorpus) {
  EXPECT_GT(ReplayFolder(Root / "corpus-keys", FuzzInput::Keys), 0) << "empty seed corpus";
}
TEST(FuzzReplay, TextCorpus) {
  EXPECT_GT(ReplayFolder(Root / "corpus-texts", FuzzInput::TextsAndKeys), 0) << "empty seed corpus";
}
TEST(FuzzReplay, TerminalCorpus) {
  EXPECT_GT(ReplayFolder(Root / "corpus-terminal", FuzzInput::TerminalBytes), 0)
      << "empty seed corpus";
}
TEST(FuzzReplay, KeyRegressions) {
  ReplayFolder(Root / "regressions" / "keys", FuzzInput::Keys);
}
TEST(FuzzReplay, TerminalRegressions) {
  ReplayFolder(Root / "regressions" / "terminal", FuzzInput::TerminalBytes);
}
TEST(FuzzReplay, TextRegressions) {
  ReplayFolder(Root / "regressions" / "texts", FuzzInput::TextsAndKeys);
}

}  // namespace
