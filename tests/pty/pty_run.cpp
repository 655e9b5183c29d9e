/*
 * Drives a command on a pseudo-terminal through Session and measures output bytes, times and exit
 * status. Pacing rests on /proc: a key goes out once the watched process has slept anew and sits
 * in an untimed input wait. Session::WaitUntil polls for that state and keeps moving output and
 * terminal answers meanwhile. Problems, including standard exceptions, end up in the Error field
 * of the result.
 */
#include "pty_run.hpp"

#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cstdlib>
#include <exception>
#include <fstream>
#include <sstream>

#include "pty_session.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int WaitLimitMs = 20000;
constexpr int QuietMs = 3;  // output still arriving after the wait began is taken within this

double MsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// A file that cannot be opened gives an empty string, so a process that vanishes between two looks
// counts as childless or not waiting.
std::string ReadSmallFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The first descendant of pid whose command name is name, or 0.
pid_t FindDescendant(pid_t pid, const std::string& name) {
  std::string children =
      ReadSmallFile("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  std::istringstream list(children);
  pid_t child;
  while (list >> child) {
    std::string comm = ReadSmallFile("/proc/" + std::to_string(child) + "/comm");
    while (!comm.empty() && comm.back() == '\n') comm.pop_back();
    if (comm == name) return child;
    pid_t deeper = FindDescendant(child, name);
    if (deeper != 0) return deeper;
  }
  return 0;
}

long VoluntarySwitches(pid_t pid) {
  // The match must start the line, which keeps out "nonvoluntary_ctxt_switches:"; 24 is the length
  // of the label. An unreadable status gives -1, below any real count.
  std::istringstream status(ReadSmallFile("/proc/" + std::to_string(pid) + "/status"));
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::atol(line.c_str() + 24);
  return -1;
}

// True while the process sleeps in a system call that waits for input from standard input
// without a time limit: read of fd 0, or poll/ppoll/select/pselect6 with no timeout.
bool WaitsForInput(pid_t pid) {
  std::string stat = ReadSmallFile("/proc/" + std::to_string(pid) + "/stat");
  // The command name stands in parentheses and may itself hold ')' or spaces, so the state letter
  // is found from the last one.
  size_t paren = stat.rfind(')');
  if (paren == std::string::npos || paren + 2 >= stat.size() || stat[paren + 2] != 'S')
    return false;
  std::istringstream call(ReadSmallFile("/proc/" + std::to_string(pid) + "/syscall"));
  long nr;
  // For a process that is not blocked the file holds the word "running", so no number can be read.
  if (!(call >> nr)) return false;
  unsigned long args[6] = {};
  for (auto& a : args) call >> std::hex >> a;
  switch (nr) {
    case SYS_read:
      return args[0] == 0;
    case SYS_poll:
      // The timeout is an int shown as a full register: 0xffffffff must become -1 to count as no
      // limit.
      return static_cast<int>(args[2]) < 0;
    case SYS_ppoll:
      return args[2] == 0;
    case SYS_select:
      return args[4] == 0;
    case SYS_pselect6:
      return args[4] == 0;
    default:
      return false;
  }
}

int ExitStatus(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Types the keys into the started session, each once the program waits for the next.
void TypeKeys(Session& session, const PtyOptions& options, const std::vector<std::string>& keys,
              PtyRun& run) {
  pid_t watched = options.Watched.empty() ? session.Pid() : 0;
  long switches = -1;
  // Waits until the watched process has taken the last key and waits for the next one.
  auto awaitKeyWait = [&]() {
    bool waits = session.WaitUntil(
        [&] {
          if (!session.Running()) return true;
          if (watched == 0) watched = FindDescendant(session.Pid(), options.Watched);
          // Just after a key is sent the process may still appear asleep in the old read. With 41
          // switches at the last wait, only 42 or more proves a new sleep.
          return watched != 0 && VoluntarySwitches(watched) > switches && WaitsForInput(watched);
        },
        WaitLimitMs);
    if (!session.Running()) {
      run.Error = "the program ended before it waited for a key";
      run.ExitStatus = ExitStatus(session.WaitExit(0));
      return false;
    }
    if (!waits) {
      run.Error = "the program did not wait for a key in time";
      return false;
    }
    session.WaitQuiet(QuietMs);
    // Taken after the quiet spell, so that wake-ups during it, such as for terminal answers, are
    // not mistaken for the next key being handled.
    switches = VoluntarySwitches(watched);
    return true;
  };

  bool ok = awaitKeyWait();
  run.StartBytes = static_cast<long>(session.Output.size());
  run.FirstScreenMs = MsBetween(session.StartedAt(), session.LastOutputAt());
  for (size_t i = 0; ok && i < keys.size(); ++i) {
    long before = static_cast<long>(session.Output.size());
    session.Send(keys[i]);
    if (i + 1 < keys.size()) {
      ok = awaitKeyWait();
    } else {
      Clock::time_point sent = Clock::now();
      int status = session.WaitExit(WaitLimitMs);
      run.LastKeyToEndMs = MsBetween(sent, Clock::now());
      if (status < 0) {
        run.Error = "the program did not end after the last key";
      } else {
        run.ExitStatus = ExitStatus(status);
        run.CpuMs = session.CpuMs();
      }
    }
    // Also recorded when the wait failed, so the key that went wrong has its entry.
    run.KeyBytes.push_back(static_cast<long>(session.Output.size()) - before);
  }
}

}  // namespace

PtyRun RunInPty(const PtyOptions& options, const std::vector<std::string>& keys) {
  PtyRun run;
  SessionOptions session;
  session.Command = options.Command;
  session.Folder = options.Folder;
  session.Answers = options.AnswerAttributes;
  session.AnswerCursorReports = options.AnswerCursorReports;
  try {
    // Leaving this block destroys the session, which kills a program still running; results
    // gathered before an exception stay in run.
    Session terminal(session);
    terminal.Start();
    TypeKeys(terminal, options, keys, run);
  } catch (const std::exception& failure) {
    run.Error = failure.what();
  }
  return run;
}
