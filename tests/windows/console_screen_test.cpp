// The runs of cells the console backend writes in one call each: only known cells that differ,
// joined across a short stretch the console already shows, never across an unknown cell.

#include "console_screen.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// A row as text: '?' is an unknown cell.
std::vector<uint16_t> Cells(const std::string& text) {
  std::vector<uint16_t> cells;
  for (char c : text) cells.push_back(c == '?' ? UnknownCell : static_cast<uint16_t>(c));
  return cells;
}

std::vector<std::pair<int, int>> Runs(const std::string& grid, const std::string& shown) {
  std::vector<uint16_t> g = Cells(grid);
  std::vector<uint16_t> s = Cells(shown);
  std::vector<std::pair<int, int>> runs;
  CellRun run;
  for (int from = 0; NextCellRun(g.data(), s.data(), static_cast<int>(g.size()), from, &run);
       from = run.Last + 1)
    runs.emplace_back(run.First, run.Last);
  return runs;
}

struct RunCase {
  const char* Name;
  const char* Grid;
  const char* Shown;
  std::vector<std::pair<int, int>> Runs;
};

class ConsoleRuns : public ::testing::TestWithParam<RunCase> {};

TEST_P(ConsoleRuns, CoverEveryChangeAndNoUnknownCell) {
  EXPECT_EQ(Runs(GetParam().Grid, GetParam().Shown), GetParam().Runs);
}

const RunCase RunCases[] = {
    {"NothingChanged", "abcdefgh", "abcdefgh", {}},
    {"UnknownCellsAreLeftAlone", "ab??efgh", "abXYefgh", {}},
    {"OneCell", "abcXefgh", "abcdefgh", {{3, 3}}},
    {"ShortGapJoins", "Xbcd Yfgh", "abcd efgh", {{0, 5}}},
    {"LongGapSplits", "Xbcde Yghi", "abcde fghi", {{0, 0}, {6, 6}}},
    {"UnknownCellSplits", "X?Y", "a?b", {{0, 0}, {2, 2}}},
    {"LastCell", "abcdefgX", "abcdefgh", {{7, 7}}},
    {"NothingShownYet", "ab?cd", "?????", {{0, 1}, {3, 4}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ConsoleRuns, ::testing::ValuesIn(RunCases),
                         [](const auto& p) { return std::string(p.param.Name); });

}  // namespace
