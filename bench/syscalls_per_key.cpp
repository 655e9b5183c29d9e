// System calls per key of the real program in an 80x25 pty, counted with strace -c -f: a run
// of each session against a run that quits at once, the difference divided by the keys. The
// game-file operations the program asked for come from a scripted run of the same keys.
//
//   velloran_syscalls --binary build/release/velloran [--strace PATH]

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "game_folder.hpp"
#include "session_figures.hpp"

namespace {

using Counts = std::map<std::string, long>;

// The summary table of strace -c: the calls column by system call name.
Counts ParseSummary(const std::string& path) {
  Counts counts;
  std::ifstream in(path);
  std::string line;
  int rules = 0;
  while (std::getline(in, line)) {
    if (line.rfind("------", 0) == 0) {
      ++rules;
      continue;
    }
    if (rules != 1) continue;
    std::istringstream words(line);
    std::vector<std::string> w;
    std::string word;
    while (words >> word) w.push_back(word);
    if (w.size() >= 5) counts[w.back()] += std::atol(w[3].c_str());
  }
  return counts;
}

Counts TracedRun(const std::string& strace, const std::string& binary, const KeySession& keys,
                 bool& ok) {
  GameFolder folder;
  std::string summary = folder.Path() + "/strace.txt";
  PtyOptions pty;
  pty.Command = {strace, "-f", "-c", "-o", summary, "--", binary};
  pty.Folder = folder.Path();
  pty.Watched = "velloran";
  PtyRun run = RunInPty(pty, TerminalKeys(keys));
  if (!run.Error.empty() || run.ExitStatus != 0) {
    std::fprintf(stderr, "traced run: %s (exit %d)\n", run.Error.c_str(), run.ExitStatus);
    ok = false;
  }
  return ParseSummary(summary);
}

}  // namespace

int main(int argc, char** argv) {
  std::string binary;
  std::string strace = "strace";
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--binary") == 0) binary = argv[i + 1];
    if (std::strcmp(argv[i], "--strace") == 0) strace = argv[i + 1];
  }
  if (binary.empty()) {
    std::fprintf(stderr, "usage: %s --binary PATH [--strace PATH]\n", argv[0]);
    return 2;
  }
  binary = RequireExecutable(binary);
  bool ok = true;
  Counts quitOnly = TracedRun(strace, binary, {QuitKey()}, ok);
  long fixed = 0;
  for (const auto& [name, n] : quitOnly) fixed += n;
  std::printf("a run that quits at once: %ld system calls (start, first screen, end)\n\n", fixed);

  for (const NamedSession& session : MeasuredSessions()) {
    ScriptedFigures scripted = RunScripted(session.Keys);
    long keys = static_cast<long>(session.Keys.size()) - 1;
    RefreshCost asked;
    for (long i = 0; i < keys; ++i) {
      asked.Reads += scripted.Keys[i].Reads;
      asked.Writes += scripted.Keys[i].Writes;
      asked.Sizes += scripted.Keys[i].Sizes;
      asked.Syncs += scripted.Keys[i].Syncs;
    }
    Counts traced = TracedRun(strace, binary, session.Keys, ok);
    // What the program's own logic needs per key: its file operations, one terminal write
    // and the key read.
    Counts needed = {{"pread64", asked.Reads},
                     {"pwrite64", asked.Writes},
                     {"newfstatat", asked.Sizes},
                     {"fdatasync", asked.Syncs},
                     {"write", keys},
                     {"read", keys}};

    std::printf("%s: %ld keys, then Esc (system calls beyond a run that quits at once)\n",
                session.Name.c_str(), keys);
    std::printf("  %-16s %10s %10s %12s %12s\n", "call", "total", "per key", "needed/key",
                "beyond/key");
    double beyondTotal = 0;
    std::string beyondList;
    Counts all = traced;
    for (const auto& [name, n] : quitOnly) all.emplace(name, 0);
    for (const auto& [name, n] : all) {
      long extra = n - (quitOnly.count(name) ? quitOnly.at(name) : 0);
      if (extra == 0) continue;
      long need = needed.count(name) ? needed.at(name) : 0;
      double perKey = static_cast<double>(extra) / static_cast<double>(keys);
      double beyond = static_cast<double>(extra - need) / static_cast<double>(keys);
      if (name == "write" || name == "read") beyond = beyond > 0 ? beyond : 0;  // at most one
      if (beyond > 0) {
        beyondTotal += beyond;
        char item[64];
        std::snprintf(item, sizeof item, " %s %.2f", name.c_str(), beyond);
        beyondList += item;
      }
      std::printf("  %-16s %10ld %10.2f %12.2f %12.2f\n", name.c_str(), extra, perKey,
                  static_cast<double>(need) / static_cast<double>(keys), beyond);
    }
    std::printf("  calls per key beyond the needed ones: %.2f%s%s\n\n", beyondTotal,
                beyondList.empty() ? "" : " =", beyondList.c_str());
  }
  return ok ? 0 : 1;
}
