// Bytes sent to the terminal per key: the real program in an 80x25 pty, against the floor and
// a naive renderer worked out from the cell grid of a scripted run of the same keys. Also the
// time from the start to the first complete screen, and the real program's CPU time per key.
//
//   velloran_terminal_output --binary build/release/velloran [--runs N]

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game_folder.hpp"
#include "session_figures.hpp"

namespace {

struct Options {
  std::string Binary;
  int Runs = 11;
};

// Exits with code 2 and never returns, so ParseOptions needs no error result of its own.
[[noreturn]] void Usage(const char* program) {
  std::fprintf(stderr, "usage: %s --binary PATH [--runs N]\n", program);
  std::exit(2);
}

Options ParseOptions(int argc, char** argv) {
  // An option given last, without its value, fails the i + 1 < argc test and falls through to
  // Usage.
  Options o;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--binary") == 0 && i + 1 < argc)
      o.Binary = argv[++i];
    else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
      o.Runs = std::atoi(argv[++i]);
    else
      Usage(argv[0]);
  }
  // atoi gives 0 for text that is not a number, so "--runs abc" ends here as well. At least one
  // run is needed because main takes the last element of Results.
  if (o.Binary.empty() || o.Runs < 1) Usage(argv[0]);
  return o;
}

struct Row {
  const char* Name;
  long Start;
  long Keys;  // the session's keys without the final Esc
  long Quit;  // the final Esc, with the driver's end of the run
};

// keyCount and floorKeys are divisors, so both must be above zero for the two ratios to mean
// anything.
void PrintRow(const Row& row, long keyCount, long floorKeys) {
  std::printf("  %-28s %8ld %10ld %9.1f %8.3f %8ld\n", row.Name, row.Start, row.Keys,
              static_cast<double>(row.Keys) / static_cast<double>(keyCount),
              static_cast<double>(row.Keys) / static_cast<double>(floorKeys), row.Quit);
}

// The four vectors run in parallel: index i in each belongs to the same run. When Failed is set
// they hold only the runs before the failing one.
struct Runs {
  std::vector<PtyRun> Results;
  std::vector<double> FirstScreenMs;
  std::vector<double> CpuMs;
  std::vector<double> LastKeyToEndMs;
  bool Failed = false;
};

// answer: the terminal answers the cursor position request; attributes: it answers the
// device attributes request.
Runs RunReal(const std::string& binary, const KeySession& keys, int count, bool answer,
             bool attributes = true) {
  Runs runs;
  for (int i = 0; i < count; ++i) {
    // Declared inside the loop, so each run has its own folder object, which lives until that
    // run's figures are stored.
    GameFolder folder;
    PtyOptions pty;
    pty.Command = {binary};
    pty.Folder = folder.Path();
    pty.AnswerCursorReports = answer;
    pty.AnswerAttributes = attributes;
    PtyRun result = RunInPty(pty, TerminalKeys(keys));
    // One failed run ends the series, since a median over fewer runs than asked for would mislead.
    // The message is printed here, so callers only return 1.
    if (!result.Error.empty() || result.ExitStatus != 0) {
      std::fprintf(stderr, "real program: %s (exit %d)\n", result.Error.c_str(), result.ExitStatus);
      runs.Failed = true;
      return runs;
    }
    runs.FirstScreenMs.push_back(result.FirstScreenMs);
    runs.CpuMs.push_back(result.CpuMs);
    runs.LastKeyToEndMs.push_back(result.LastKeyToEndMs);
    runs.Results.push_back(result);
  }
  return runs;
}

}  // namespace

int main(int argc, char** argv) {
  Options options = ParseOptions(argc, argv);
  options.Binary = RequireExecutable(options.Binary);

  // These runs serve three times: as the CPU baseline of every session, and below for the
  // first-screen and Esc-to-end times.
  Runs quit = RunReal(options.Binary, {QuitKey()}, options.Runs, true);
  if (quit.Failed) return 1;
  double quitCpu = Median(quit.CpuMs);

  for (const NamedSession& session : MeasuredSessions()) {
    ScriptedFigures scripted = RunScripted(session.Keys);
    // Leaves out the final Esc. With 11 keys in a session, keyCount is 10: indexes 0 to 9 are
    // summed into Keys, and back(), index 10, goes into Quit.
    long keyCount = static_cast<long>(session.Keys.size()) - 1;
    Row floor{"floor", scripted.Start.Floor, 0, scripted.Keys.back().Floor};
    Row naive{"naive renderer", scripted.Start.Naive, 0, scripted.Keys.back().Naive};
    Row seam{"driver repaint, in process", scripted.Start.Driver, 0, scripted.Keys.back().Driver};
    for (long i = 0; i < keyCount; ++i) {
      floor.Keys += scripted.Keys[i].Floor;
      naive.Keys += scripted.Keys[i].Naive;
      seam.Keys += scripted.Keys[i].Driver;
    }

    // The byte counts of the real program do not vary between runs; its times do.
    Runs real = RunReal(options.Binary, session.Keys, options.Runs, true);
    if (real.Failed) return 1;
    // The last run supplies the byte counts for all of them; only the times need a median.
    const PtyRun& last = real.Results.back();
    Row pty{"terminal driver, real pty", last.StartBytes, 0, last.KeyBytes.back()};
    for (long i = 0; i < keyCount; ++i) pty.Keys += last.KeyBytes[i];

    std::printf("%s: %ld keys, then Esc\n", session.Name.c_str(), keyCount);
    std::printf("  %-28s %8s %10s %9s %8s %8s\n", "bytes", "start", "keys", "per key", "x floor",
                "Esc+end");
    // The floor row is divided by its own total and so shows 1.000, the reference for the rows
    // under it.
    PrintRow(floor, keyCount, floor.Keys);
    PrintRow(pty, keyCount, floor.Keys);
    PrintRow(seam, keyCount, floor.Keys);
    PrintRow(naive, keyCount, floor.Keys);
    int over = 0;
    long overBytes = 0;
    for (long i = 0; i < keyCount; ++i) {
      long f = scripted.Keys[i].Floor;
      // Compared in whole numbers to avoid rounding. For a floor of 200 the limit is 23000: 230
      // bytes give 23000 and are not counted, 231 give 23100 and are.
      if (last.KeyBytes[i] * 100 > f * 115) {
        ++over;
        // Adds the whole excess above the floor, not just the part beyond 15 percent: 231 bytes
        // against 200 add 31.
        overBytes += last.KeyBytes[i] - f;
      }
    }
    std::printf("  keys where the driver sent more than 1.15 x floor: %d of %ld (%ld bytes over)\n",
                over, keyCount, overBytes);
    // Subtracting the quit-at-once runs removes the cost of starting and ending; the factor 1000
    // turns milliseconds into microseconds. A median of 12 ms less 2 ms over 500 keys gives 20 us.
    double perKey = (Median(real.CpuMs) - quitCpu) * 1000 / static_cast<double>(keyCount);
    std::printf(
        "  real program CPU per key, user and system (median of %d runs, less a run that"
        " quits at once): %.1f us\n\n",
        options.Runs, perKey);
  }

  std::printf(
      "start to first complete screen (fork to the last byte before the first key "
      "wait), %d runs:\n",
      options.Runs);
  std::printf("  terminal answers the cursor position request: median %.2f ms\n",
              Median(quit.FirstScreenMs));
  // Only the cursor reply is switched off; the attributes reply stays on through its default.
  Runs attributesOnly = RunReal(options.Binary, {QuitKey()}, options.Runs, false);
  if (attributesOnly.Failed) return 1;
  std::printf("  terminal answers only the attributes request:  median %.2f ms\n",
              Median(attributesOnly.FirstScreenMs));
  // Fixed at three runs whatever --runs says, as the printed line states.
  Runs silent = RunReal(options.Binary, {QuitKey()}, 3, false, false);
  if (silent.Failed) return 1;
  std::printf("  terminal leaves both unanswered (3 runs):      median %.2f ms\n",
              Median(silent.FirstScreenMs));
  std::printf(
      "Esc to the end of the run (the lone-Esc wait, the last screen, the exit): "
      "median %.2f ms\n",
      Median(quit.LastKeyToEndMs));
  std::printf("  real program CPU for a run that quits at once: median %.2f ms\n", quitCpu);
  return 0;
}
