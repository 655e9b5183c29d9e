// Wall time of the command-line modes on the synthetic game file: --dump next to xxd of the
// same table bytes (the floor of any program that reads and prints them), and --apply of a
// change to every value of the table, with the number of disk syncs it makes (by strace). Each
// figure is the median of RUNS runs, the two programs of a pair run alternately so that both see
// the same load.
//   velloran_cli_bench --binary PATH [--runs N]

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game_folder.hpp"
#include "synthetic_game.hpp"
#include "velloran/addressing.hpp"
#include "velloran/tables.hpp"

namespace {

// Runs a program with standard input from a file (or /dev/null) and standard output to a file
// (or /dev/null); returns the wall time in milliseconds, or -1 when it fails.
double TimedRun(std::vector<std::string> words, const char* input, const char* output) {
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
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double, std::milli>(end - start).count();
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
  // The system calls that force the file to the disk in one whole-table apply.
  int syncs = -1;
  if (TimedRun({"strace", "-f", "-qq", "-e", "trace=fsync,fdatasync,sync_file_range", "-o",
                "syncs.txt", binary, "--apply", "changed.csv"},
               nullptr, nullptr) >= 0) {
    syncs = 0;
    for (unsigned char c : ReadFileBytes("syncs.txt")) syncs += c == '\n';
  }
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
  std::printf("--apply of a whole-table change   %.2f ms (%.*s)\n", Median(apply),
              static_cast<int>(summary.size() > 0 ? summary.size() - 1 : 0),
              reinterpret_cast<const char*>(summary.data()));
  if (syncs >= 0) std::printf("disk syncs in one such --apply     %d\n", syncs);
  return 0;
}
