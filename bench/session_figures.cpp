/*
 * Prepares the key sessions to measure and turns a scripted run into costs per key press.
 * RunScripted plays a session through the program in a fresh game folder, then adds up the
 * refreshes that belong to each key. The other functions serve the callers that report these
 * figures or start the real binary.
 */
#include "session_figures.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "game_folder.hpp"
#include "velloran/app.hpp"
#include "velloran/console.hpp"

namespace {

void Add(RefreshCost& sum, const RefreshCost& r) {
  sum.Floor += r.Floor;
  sum.Naive += r.Naive;
  sum.Driver += r.Driver;
  sum.Reads += r.Reads;
  sum.Writes += r.Writes;
  sum.Sizes += r.Sizes;
  sum.Syncs += r.Syncs;
}

}  // namespace

std::vector<NamedSession> MeasuredSessions() {
  KeySession tour = NavigationTour();
  tour.push_back(QuitKey());
  KeySession edit = EditSession();
  edit.push_back(QuitKey());
  return {{"navigation tour", tour}, {"edit session", edit}};
}

ScriptedFigures RunScripted(const KeySession& keys) {
  GameFolder folder;
  std::vector<unsigned char> codes = ScriptedCodes(keys);
  ConsoleStartScripted(codes.data(), static_cast<int>(codes.size()));
  AccountingStart();
  MainProgram();
  std::vector<RefreshCost> refreshes = AccountingStop();

  ScriptedFigures figures;
  figures.Start = refreshes.at(0);
  // Entry 0 precedes all keys, and each key then takes one entry per code: a one-code key followed
  // by a two-code key takes entry 1, then entries 2 and 3.
  size_t next = 1;
  for (const KeyPress& key : keys) {
    RefreshCost sum;
    for (size_t i = 0; i < key.codes.size(); ++i) Add(sum, refreshes.at(next++));
    figures.Keys.push_back(sum);
  }
  // Entries left over mean more key reads than codes, so the sums could not be matched to keys.
  if (next != refreshes.size()) {
    std::fprintf(stderr, "the session took %zu key reads, not %zu\n", refreshes.size() - 1,
                 next - 1);
    std::exit(2);
  }
  return figures;
}

std::vector<std::string> TerminalKeys(const KeySession& keys) {
  std::vector<std::string> bytes;
  for (const KeyPress& key : keys) bytes.push_back(key.terminal);
  return bytes;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  // An even count averages the middle two: 1, 2, 4, 10 gives 3.
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string RequireExecutable(const std::string& path) {
  if (access(path.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "cannot run %s\n", path.c_str());
    std::exit(2);
  }
  // Made absolute because GameFolder later changes the current directory, where a relative path
  // would no longer lead to the binary.
  return std::filesystem::absolute(path).string();
}
