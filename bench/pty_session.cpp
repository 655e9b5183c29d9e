/*
 * Runs a command on an 80x25 pseudo-terminal, types the given keys one at a time and records
 * output bytes, times, CPU use and exit status. The parent polls: it drains the master side,
 * answers terminal queries, and reads /proc to learn when the watched process sleeps waiting for
 * input. Only then is the next key sent, so the bytes counted between two waits belong to one key.
 * The last key is expected to end the program, so it is followed by a wait for the exit.
 */
#include "pty_session.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

using Clock = std::chrono::steady_clock;

// Bounds each wait for a key, and the wait for the end after the last key.
constexpr int WaitLimitMs = 20000;
constexpr int QuietMs = 3;  // output still arriving after the wait began is taken within this

std::string ReadSmallFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The first descendant of pid whose command name is name, or 0.
pid_t FindDescendant(pid_t pid, const std::string& name) {
  // Searches depth first, testing a child before its own children. The kernel cuts command names
  // to 15 characters, so a longer name never matches.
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
  std::istringstream status(ReadSmallFile("/proc/" + std::to_string(pid) + "/status"));
  std::string line;
  // The prefix test passes over the nonvoluntary line, and 24 is the length of the label. A
  // process that is gone gives -1, which never exceeds an earlier count.
  while (std::getline(status, line))
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::atol(line.c_str() + 24);
  return -1;
}

// True while the process sleeps in a system call that waits for input from standard input
// without a time limit: read of fd 0, or poll/ppoll/select/pselect6 with no timeout.
bool WaitsForInput(pid_t pid) {
  std::string stat = ReadSmallFile("/proc/" + std::to_string(pid) + "/stat");
  size_t paren = stat.rfind(')');
  if (paren == std::string::npos || paren + 2 >= stat.size() || stat[paren + 2] != 'S')
    return false;
  // The kernel gives the call number in decimal and its arguments in hexadecimal. For a running
  // process the text starts with a word instead, so the number fails to parse.
  std::istringstream call(ReadSmallFile("/proc/" + std::to_string(pid) + "/syscall"));
  long nr;
  if (!(call >> nr)) return false;
  unsigned long args[6] = {};
  for (auto& a : args) call >> std::hex >> a;
  switch (nr) {
    case SYS_read:
      return args[0] == 0;
    case SYS_poll:
      // The timeout is an int: -1 may be shown as 0xffffffff, which is negative only after the
      // cast.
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

// Reads the program's output from the master side, answering cursor position requests the
// way a terminal whose cursor is at the top-left cell does, and primary device attributes
// requests as a VT220-like terminal does.
struct Reader {
  int master = -1;
  long bytes = 0;
  Clock::time_point last;
  bool closed = false;
  std::string tail;  // the last bytes read, for a request split over two reads
  bool answerCursor = true;
  bool answerAttributes = true;

  void Reply(const char* answer) {
    ssize_t ignored = write(master, answer, std::strlen(answer));
    (void)ignored;
  }

  // Answers the requests in the order they came.
  void Answer(const char* data, ssize_t n) {
    tail.append(data, static_cast<size_t>(n));
    for (;;) {
      size_t cursor = tail.find("\x1b[6n");
      size_t attributes = tail.find("\x1b[c");
      if (cursor == std::string::npos && attributes == std::string::npos) break;
      // A request not found has position npos, the largest value, so the one present wins.
      if (cursor < attributes) {
        if (answerCursor) Reply("\x1b[1;1R");
        tail.erase(0, cursor + 4);
      } else {
        if (answerAttributes) Reply("\x1b[?62;22c");
        tail.erase(0, attributes + 3);
      }
    }
    // Three bytes are the longest unfinished part of the four-byte cursor request. Complete
    // requests were erased above, so none is answered twice.
    if (tail.size() > 3) tail.erase(0, tail.size() - 3);
  }

  // Reads what is there; waits up to timeoutMs for the first byte.
  void Drain(int timeoutMs) {
    char buffer[65536];
    for (;;) {
      pollfd p{master, POLLIN, 0};
      int ready = poll(&p, 1, timeoutMs);
      if (ready <= 0) return;
      ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0) {
        Answer(buffer, n);
        bytes += n;
        last = Clock::now();
        // Only the first byte is waited for; after that, just what is already there is taken.
        timeoutMs = 0;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) return;
      closed = true;  // EIO: every slave descriptor is closed
      return;
    }
  }
  void DrainUntilQuiet() {
    for (;;) {
      long before = bytes;
      Drain(QuietMs);
      if (bytes == before || closed) return;
    }
  }
};

void Pause() {
  timespec t{0, 20000};
  nanosleep(&t, nullptr);
}

}  // namespace

PtyRun RunInPty(const PtyOptions& options, const std::vector<std::string>& keys) {
  PtyRun run;
  int master = -1;
  int slave = -1;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
    run.Error = std::string("openpty: ") + std::strerror(errno);
    return run;
  }
  Clock::time_point start = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    close(master);
    // A process must lead a session without a terminal before it can take the slave as its
    // controlling terminal.
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, 0);
    dup2(slave, 1);
    std::string err = options.StderrFile.empty() ? "/dev/null" : options.StderrFile;
    int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (errFd >= 0) dup2(errFd, 2);
    if (slave > 2) close(slave);
    if (chdir(options.Folder.c_str()) != 0) _exit(126);
    setenv("TERM", "xterm-256color", 1);
    std::vector<char*> argv;
    for (const std::string& word : options.Command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // Reached only when execvp fails; _exit leaves the parent's copied exit handlers and stdio
    // buffers alone.
    _exit(127);
  }
  // With a copy still open here, the master would not report the end of output when the program
  // closes its own.
  close(slave);
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  Reader reader;
  reader.master = master;
  reader.answerCursor = options.AnswerCursorReports;
  reader.answerAttributes = options.AnswerAttributes;
  reader.last = start;

  // 0 means that the named descendant has not been found yet; awaitKeyWait keeps looking for it.
  pid_t watched = options.Watched.empty() ? pid : 0;
  long switches = -1;
  auto exited = [&]() {
    int status;
    rusage usage{};
    // A successful wait4 reaps the child, so its status must be kept here. Death by a signal is
    // stored as 128 plus its number: SIGKILL, 9, gives 137.
    if (wait4(pid, &status, WNOHANG, &usage) != pid) return false;
    auto ms = [](const timeval& t) {
      return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
    };
    run.CpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
    run.ExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
  };
  // Waits until the watched process has taken the last key and waits for the next one.
  auto awaitKeyWait = [&]() {
    Clock::time_point limit = Clock::now() + std::chrono::milliseconds(WaitLimitMs);
    for (;;) {
      reader.Drain(0);
      if (watched == 0) watched = FindDescendant(pid, options.Watched);
      if (watched != 0) {
        long now = VoluntarySwitches(watched);
        // Just after a key is written the process may still be asleep in the previous wait. A
        // count above the one saved then shows that it has run and gone to sleep again.
        if (now > switches && WaitsForInput(watched)) {
          reader.DrainUntilQuiet();
          switches = VoluntarySwitches(watched);
          return true;
        }
      }
      if (exited()) {
        run.Error = "the program ended before it waited for a key";
        return false;
      }
      if (Clock::now() > limit) {
        run.Error = "the program did not wait for a key in time";
        return false;
      }
      Pause();
    }
  };

  bool ok = awaitKeyWait();
  run.StartBytes = reader.bytes;
  // Ends at the last output read, not at the moment the wait was noticed, so the polling and the
  // quiet period are left out.
  run.FirstScreenMs = std::chrono::duration<double, std::milli>(reader.last - start).count();
  for (size_t i = 0; ok && i < keys.size(); ++i) {
    long before = reader.bytes;
    if (write(master, keys[i].data(), keys[i].size()) != static_cast<ssize_t>(keys[i].size())) {
      run.Error = "cannot write a key to the terminal";
      break;
    }
    if (i + 1 < keys.size()) {
      ok = awaitKeyWait();
    } else {
      // No further key wait follows the last key: output is drained until the terminal closes,
      // then the child is reaped, both within one limit.
      Clock::time_point sent = Clock::now();
      Clock::time_point limit = Clock::now() + std::chrono::milliseconds(WaitLimitMs);
      while (!reader.closed && Clock::now() < limit) reader.Drain(50);
      while (run.ExitStatus < 0 && Clock::now() < limit) {
        if (!exited()) Pause();
      }
      run.LastKeyToEndMs = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
      if (run.ExitStatus < 0) run.Error = "the program did not end after the last key";
    }
    run.KeyBytes.push_back(reader.bytes - before);
  }
  // Still negative when the child was never reaped, as after a timeout or with no keys to send.
  if (run.ExitStatus < 0) {
    kill(pid, SIGKILL);
    int status;
    waitpid(pid, &status, 0);
  }
  close(master);
  return run;
}
