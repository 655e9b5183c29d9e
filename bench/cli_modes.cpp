// Wall time of the command-line modes on the synthetic game file: --dump next to xxd of the
// same table bytes (the floor of any program that reads and prints them), --apply of a change
// to every value of the table and --set of one value, each with its rollback journal, with the
// number of disk syncs they make (by strace). Each
// figure is the median of RUNS runs, the two programs of a pair run alternately so that both see
// the same load.
//   velloran_cli_bench --binary PATH [--runs N]

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "game_folder.hpp"
#include "synthetic_game.hpp"
#include "velloran/table_model.hpp"
#include "velloran/tables.hpp"

namespace {

// One run of a program: wall time, exit code (-1 for a signal) and peak resident memory.
struct InputRun {
  double Ms = -1;
  int Code = -1;
  long PeakKiB = 0;
};

// Runs a program with standard input from a file (or /dev/null) and standard output to a file
// (or /dev/null); standard error too when quiet.
InputRun MeasuredRun(std::vector<std::string> words, const char* input, const char* output,
                     bool quiet) {
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    int in = open(input != nullptr ? input : "/dev/null", O_RDONLY);
    int out = open(output != nullptr ? output : "/dev/null", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    if (quiet) dup2(out, 2);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  InputRun run;
  run.Ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  run.Code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.PeakKiB = usage.ru_maxrss;
  return run;
}

// The wall time in milliseconds, or -1 when the program fails.
double TimedRun(std::vector<std::string> words, const char* input, const char* output) {
  InputRun run = MeasuredRun(std::move(words), input, output, false);
  return run.Code == 0 ? run.Ms : -1;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The synthetic file with every value of the table changed: numbers by one, references to
// another text.
std::vector<unsigned char> ChangedImage() {
  std::vector<unsigned char> image = MakeSyntheticGame();
  for (int32_t r = 0; r <= UnitMax; ++r) {
    for (int32_t k = 0; k <= UnitOptionMax; ++k) {
      int32_t at = SyntheticOptionOffset(r, k);
      DataType type = UnitOptions[k].Type;
      if (type == 3)
        PutLittleEndian(image, at, ReferenceTo(SyntheticTextPool + r), 4);
      else if (type != 8 || GetLittleEndian(image, at, 2) < 255)
        image[at] = static_cast<unsigned char>(image[at] ^ 1);
    }
  }
  return image;
}

const char* const LargeInputs[] = {"JSON of 999,999 empty objects", "CSV of noted rows",
                                   "CSV of short rows"};

std::string LargeInputName(size_t i) {
  return "large-input-" + std::to_string(i);
}

// The large inputs of --apply, one file each, in the order of LargeInputs.
void WriteLargeInputs() {
  auto save = [](size_t i, const std::string& text) {
    WriteFileBytes(LargeInputName(i), {text.begin(), text.end()});
  };
  std::string objects = "[";
  for (int i = 0; i < 999999; ++i) objects += i == 0 ? "{}" : ",{}";
  save(0, objects + "]");
  // Rows of a mod with a long note each, fewer than ten tables' rows: valid rows, applied.
  std::string noted = "section,option,value,comment\n";
  std::string note(1400, 'n');
  for (int i = 0; noted.size() + 1440 < 16u << 20; ++i)
    noted += std::to_string(i % 27) + ",9," + std::to_string(100 + i % 27) + "," + note + "\n";
  save(1, noted);
  // Rows of three short cells up to the size limit: far more rows than any dump.
  std::string tiny = "section,option,value\n";
  while (tiny.size() + 8 < 16u << 20) tiny += "0,6,51\n";
  save(2, tiny);
}

// Large inputs of --apply, each run once: time and peak memory against the input's size. A
// forked child's peak counts what it shared with this program, so the texts are made in a
// child of their own and this program stays small.
void ReportLargeInputs(const std::string& binary) {
  pid_t writer = fork();
  if (writer == 0) {
    WriteLargeInputs();
    _exit(0);
  }
  waitpid(writer, nullptr, 0);
  struct rusage self {};
  getrusage(RUSAGE_SELF, &self);
  std::printf("(a peak below %.1f MiB, this program's own, reads as that)\n",
              static_cast<double>(self.ru_maxrss) / 1024.0);
  for (size_t i = 0; i < std::size(LargeInputs); ++i) {
    std::string name = LargeInputName(i);
    struct stat file {};
    if (stat(name.c_str(), &file) != 0) continue;
    InputRun run = MeasuredRun({binary, "--apply", "-"}, name.c_str(), nullptr, true);
    double mib = static_cast<double>(file.st_size) / (1 << 20);
    double peak = static_cast<double>(run.PeakKiB) / 1024.0;
    std::printf("--apply of a %-30s %.1f MiB: %.0f ms, exit %d, peak %.1f MiB (%.1fx input)\n",
                LargeInputs[i], mib, run.Ms, run.Code, peak, peak / mib);
    std::remove(name.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string binary;
  int runs = 21;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--binary") == 0) binary = argv[i + 1];
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::atoi(argv[i + 1]);
  }
  if (binary.empty()) {
    std::fprintf(stderr, "usage: velloran_cli_bench --binary PATH [--runs N]\n");
    return 2;
  }
  GameFolder folder;  // the current directory, with the synthetic DUNE2.EXE
  std::vector<double> dump, json, xxd, apply;
  for (int i = 0; i < runs; ++i) {
    dump.push_back(TimedRun({binary, "--dump"}, nullptr, nullptr));
    xxd.push_back(TimedRun({"xxd", "-s", "195760", "-l", "2430", "DUNE2.EXE"}, nullptr, nullptr));
    json.push_back(TimedRun({binary, "--dump", "--format", "json"}, nullptr, nullptr));
  }
  if (TimedRun({binary, "--dump"}, nullptr, "original.csv") < 0) return 1;
  WriteFileBytes("DUNE2.EXE", ChangedImage());
  if (TimedRun({binary, "--dump"}, nullptr, "changed.csv") < 0) return 1;
  TimedRun({binary, "--apply", "original.csv"}, nullptr, "summary.txt");
  for (int i = 0; i < runs; ++i) {
    // Each apply changes the whole table, back and forth.
    apply.push_back(TimedRun({binary, "--apply", "changed.csv"}, nullptr, "summary.txt"));
    apply.push_back(TimedRun({binary, "--apply", "original.csv"}, nullptr, "summary.txt"));
  }
  std::vector<double> set;
  for (int i = 0; i < runs; ++i) {
    set.push_back(TimedRun({binary, "--set", "0", "6", "51"}, nullptr, "summary-set.txt"));
    set.push_back(TimedRun({binary, "--set", "0", "6", "50"}, nullptr, "summary-set.txt"));
  }
  // The system calls that force a file or a folder to the disk in one run.
  auto syncsOf = [&](std::vector<std::string> arguments) {
    std::vector<std::string> words = {
        "strace", "-f",        "-qq", "-e", "trace=fsync,fdatasync,sync_file_range",
        "-o",     "syncs.txt", binary};
    words.insert(words.end(), arguments.begin(), arguments.end());
    if (TimedRun(words, nullptr, nullptr) < 0) return -1;
    int count = 0;
    for (unsigned char c : ReadFileBytes("syncs.txt")) count += c == '\n';
    return count;
  };
  int syncs = syncsOf({"--apply", "changed.csv"});
  int setSyncs = syncsOf({"--set", "0", "6", "52"});
  for (double t : set)
    if (t < 0) return 1;
  std::vector<unsigned char> summary = ReadFileBytes("summary.txt");
  for (double t : dump)
    if (t < 0) return 1;
  for (double t : apply)
    if (t < 0) return 1;
  double d = Median(dump);
  double x = Median(xxd);
  std::printf("--dump (CSV)                      %.2f ms\n", d);
  std::printf("xxd -s 195760 -l 2430             %.2f ms\n", x);
  std::printf("--dump / xxd                      %.2f (target <= 3)\n", d / x);
  std::printf("--dump --format json              %.2f ms\n", Median(json));
  // The summary is the last line of the report.
  std::string report(summary.begin(), summary.end());
  size_t last = report.rfind('\n', report.size() > 1 ? report.size() - 2 : 0);
  std::string count = report.substr(last == std::string::npos ? 0 : last + 1);
  if (!count.empty() && count.back() == '\n') count.pop_back();
  std::printf("--apply of a whole-table change   %.2f ms (%s)\n", Median(apply), count.c_str());
  std::printf("  against 13.0 ms without the journal: %.2f (target <= 2)\n", Median(apply) / 13.0);
  if (syncs >= 0) std::printf("disk syncs in one such --apply     %d\n", syncs);
  std::printf("--set of one value                %.2f ms\n", Median(set));
  if (setSyncs >= 0) std::printf("disk syncs in one --set           %d\n", setSyncs);
  // Targets: the JSON refused in under 1 s, each CSV in under 2 s, peak memory under 8x.
  ReportLargeInputs(binary);
  return 0;
}
