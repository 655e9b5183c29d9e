// Replays the seed corpora and every input the fuzzers ever found through the same checks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz_session.hpp"

namespace {

void ReplayFolder(const std::filesystem::path& folder, FuzzInput kind) {
  ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!entry.is_regular_file() || entry.path().filename().string()[0] == '.') continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<uint8_t> data(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(RunFuzzSession(data.data(), data.size(), kind), "") << entry.path();
  }
}

const std::filesystem::path Root = VELLORAN_FUZZ_DIR;

TEST(FuzzReplay, KeyCorpus) {
  ReplayFolder(Root / "corpus-keys", FuzzInput::Keys);
}
TEST(FuzzReplay, TextCorpus) {
  ReplayFolder(Root / "corpus-texts", FuzzInput::TextsAndKeys);
}
TEST(FuzzReplay, TerminalCorpus) {
  ReplayFolder(Root / "corpus-terminal", FuzzInput::TerminalBytes);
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
