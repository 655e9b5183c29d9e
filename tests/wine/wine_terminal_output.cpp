// Bytes sent to the terminal per key by the Windows program under wine, and the time from the
// start to the first complete screen: velloran.exe in an 80x25 pty, read back through the
// terminal emulator of the end-to-end tests. wine's console writes a repaint to the terminal
// in several pieces, so a key's bytes are those that arrive until the emulator shows the
// screen (cells and cursor) that a scripted run of the same keys has at its next key read.
//
//   velloran_wine_terminal_output [--runs N]     (built with the end-to-end tests under wine)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "key_sessions.hpp"
#include "pty_session.hpp"
#include "scripted_screens.hpp"

namespace {

constexpr int WaitMs = 20000;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

struct Tour {
  bool Ok = false;
  double FirstScreenMs = 0;
  long StartBytes = 0;
  long KeyBytes = 0;
};

Tour RunTour(const KeySession& keys, const ScriptedRun& scripted) {
  Tour tour;
  Session session;
  std::vector<size_t> after = ScreenAfterEachKey(keys);
  auto start = std::chrono::steady_clock::now();
  session.Start();
  if (!session.WaitUntil([&] { return ShowsScreen(session.Term, scripted.Screens[0]); }, WaitMs))
    return tour;
  tour.FirstScreenMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  tour.StartBytes = static_cast<long>(session.Output.size());
  for (size_t k = 0; k + 1 < keys.size(); ++k) {
    const ScriptedScreen& expected = scripted.Screens[after[k]];
    session.Send(keys[k].terminal);
    if (!session.WaitUntil([&] { return ShowsScreen(session.Term, expected); }, WaitMs)) {
      std::fprintf(stderr, "key %zu (%s): the screen did not come\n%s", k, keys[k].name.c_str(),
                   ScreenDifferences(session.Term, expected).c_str());
      return tour;
    }
  }
  tour.KeyBytes = static_cast<long>(session.Output.size()) - tour.StartBytes;
  session.Send(keys.back().terminal);
  tour.Ok = session.WaitExit(WaitMs) == 0;
  return tour;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  if (argc == 3 && std::strcmp(argv[1], "--runs") == 0) runs = std::atoi(argv[2]);
  KeySession keys = NavigationTour();
  keys.push_back(QuitKey());
  ScriptedRun scripted = RunScriptedSession(keys);
  long keyCount = static_cast<long>(keys.size()) - 1;
  std::vector<double> firstScreen;
  Tour last;
  for (int i = 0; i < runs; ++i) {
    last = RunTour(keys, scripted);
    if (!last.Ok) {
      std::fprintf(stderr, "run %d failed\n", i + 1);
      return 1;
    }
    firstScreen.push_back(last.FirstScreenMs);
  }
  std::printf("navigation tour under wine: %ld keys, then Esc\n", keyCount);
  std::printf("  bytes: first screen %ld, keys %ld, per key %.1f\n", last.StartBytes, last.KeyBytes,
              static_cast<double>(last.KeyBytes) / static_cast<double>(keyCount));
  std::printf("  start to first complete screen, %d runs: first %.1f ms, median %.1f ms\n", runs,
              firstScreen.front(), Median(firstScreen));
  return 0;
}
