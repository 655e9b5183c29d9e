// CPU time per key of the whole program on the in-memory console, with the synthetic game
// file on disk: the program's logic, its one-byte file reads and writes, and (in the
// "with repaint" variants) the terminal driver's repaint of every refresh into a buffer.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "game_folder.hpp"
#include "key_sessions.hpp"
#include "screen.hpp"
#include "velloran/app.hpp"
#include "velloran/console.hpp"
#include "velloran/game_file.hpp"
#include "velloran/table_model.hpp"
#include "vt_writer.hpp"

namespace {

TerminalView View;
char RepaintBuffer[RepaintCapacity];
const std::vector<unsigned char>* Codes = nullptr;  // the run's key codes
size_t CodesRead = 0;

// What the terminal driver does before it waits for a key: the repaint, except at the read
// of a cursor key's second code, which the console hands out without asking the terminal.
void RepaintAtKeyRead() {
  bool secondCode = CodesRead > 0 && CodesRead <= Codes->size() && (*Codes)[CodesRead - 1] == 0;
  ++CodesRead;
  if (secondCode) return;
  benchmark::DoNotOptimize(BuildRepaint(View, Screen, RepaintBuffer));
  benchmark::DoNotOptimize(RepaintBuffer);
}

std::vector<unsigned char> WithQuit(const KeySession& session) {
  std::vector<unsigned char> codes = ScriptedCodes(session);
  codes.push_back(27);
  return codes;
}

int RunOnce(const std::vector<unsigned char>& codes) {
  ConsoleStartScripted(codes.data(), static_cast<int>(codes.size()));
  return MainProgram();
}

void RunSession(benchmark::State& state, const KeySession& session, bool repaint) {
  GameFolder folder;
  std::vector<unsigned char> codes = WithQuit(session);
  Codes = &codes;
  ConsoleSetKeyReadHook(repaint ? RepaintAtKeyRead : nullptr);
  CodesRead = 0;
  RunOnce(codes);  // the edit session's saves leave the file as every later run finds it
  for (auto _ : state) {
    ResetView(View, ScreenColumns, ScreenRows, 0, 0);
    CodesRead = 0;
    int code = RunOnce(codes);
    benchmark::DoNotOptimize(code);
  }
  ConsoleSetKeyReadHook(nullptr);
  // Keys pressed, the closing Esc included; a cursor key counts once.
  double keys = static_cast<double>(session.size() + 1);
  state.counters["keys"] = keys;
  state.counters["cpu_per_key"] = benchmark::Counter(
      keys, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_NavigationTour(benchmark::State& state) {
  RunSession(state, NavigationTour(), false);
}
void BM_EditSession(benchmark::State& state) {
  RunSession(state, EditSession(), false);
}
void BM_NavigationTourWithRepaint(benchmark::State& state) {
  RunSession(state, NavigationTour(), true);
}
void BM_EditSessionWithRepaint(benchmark::State& state) {
  RunSession(state, EditSession(), true);
}
// Open, first screen, the refresh after Esc and close: the fixed cost of a run.
void BM_StartAndQuit(benchmark::State& state) {
  RunSession(state, {}, false);
}
// One positioned read of a unit record, as the value column makes it at every draw.
void BM_RecordRead(benchmark::State& state) {
  GameFolder folder;
  if (!OpenGameFile("DUNE2.EXE")) {
    state.SkipWithError("cannot open the game file");
    return;
  }
  unsigned char bytes[RecordBytesMax];
  int32_t record = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ReadRecord(UnitLayout, record, bytes));
    benchmark::DoNotOptimize(bytes);
    record = (record + 7) % UnitRecordCount;
  }
  CloseGameFile();
}

}  // namespace

BENCHMARK(BM_RecordRead);
BENCHMARK(BM_StartAndQuit);
BENCHMARK(BM_NavigationTour);
BENCHMARK(BM_EditSession);
BENCHMARK(BM_NavigationTourWithRepaint);
BENCHMARK(BM_EditSessionWithRepaint);

BENCHMARK_MAIN();
