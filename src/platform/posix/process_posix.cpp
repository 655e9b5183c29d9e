// The process on POSIX: arguments, standard input, output and error, error texts, the
// immediate end of the run.

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "velloran/port/process_port.hpp"

// The arguments come as the system passed them: UTF-8 in a UTF-8 locale, bytes in any case.
void PortArguments(int*, char***) {}

int PortReadInput(char* bytes, int capacity, int* got) {
  *got = 0;
  for (;;) {
    ssize_t n = read(STDIN_FILENO, bytes, static_cast<size_t>(capacity));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    *got = static_cast<int>(n);
    return 0;
  }
}

void PortSay(const char* line) {
  // A closed reader of standard error must not turn a message into a death by SIGPIPE; the
  // signal is ignored for these writes only, so that a closed standard output still ends the
  // run as it ends any command-line tool.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction previous {};
  bool replaced = sigaction(SIGPIPE, &ignore, &previous) == 0;
  size_t length = std::strlen(line);
  while (length > 0) {
    ssize_t n = write(STDERR_FILENO, line, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    line += n;
    length -= static_cast<size_t>(n);
  }
  if (replaced) sigaction(SIGPIPE, &previous, nullptr);
}

namespace {

// Writes all bytes on standard output. A reader that is gone ends the run as SIGPIPE's default
// action ends it, quietly, unless the caller still has something to say after the write.
int WriteAllOutput(const char* bytes, int count, bool endWhenReaderGone) {
  while (count > 0) {
    ssize_t n = write(STDOUT_FILENO, bytes, static_cast<size_t>(count));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EPIPE && endWhenReaderGone) {
      // SIGPIPE was ignored (as a parent may leave it).
      signal(SIGPIPE, SIG_DFL);
      raise(SIGPIPE);
    }
    if (n <= 0) return n < 0 ? errno : EIO;
    bytes += n;
    count -= static_cast<int>(n);
  }
  return 0;
}

}  // namespace

int PortWriteOutput(const char* bytes, int count) {
  return WriteAllOutput(bytes, count, true);
}

int PortWriteReport(const char* bytes, int count) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction previous {};
  bool replaced = sigaction(SIGPIPE, &ignore, &previous) == 0;
  int error = WriteAllOutput(bytes, count, false);
  if (replaced) sigaction(SIGPIPE, &previous, nullptr);
  return error;
}

void PortErrorText(int code, char* buffer, int size) {
  if (size <= 0) return;
  std::strncpy(buffer, std::strerror(code), static_cast<size_t>(size - 1));
  buffer[size - 1] = '\0';
}

namespace {

constexpr int EndSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

sigset_t EndSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : EndSignals) sigaddset(&set, signal);
  return set;
}

}  // namespace

// Blocked signals wait as pending whatever their action, the default one included.
void PortHoldEndEvents() {
  sigset_t set = EndSignalSet();
  sigprocmask(SIG_BLOCK, &set, nullptr);
}

int PortHeldEndEvent() {
  sigset_t pending;
  sigemptyset(&pending);
  if (sigpending(&pending) != 0) return 0;
  for (int signal : EndSignals)
    if (sigismember(&pending, signal) == 1) return signal;
  return 0;
}

void PortEndEventName(int event, char* buffer, int size) {
  if (size <= 0) return;
  const char* name = strsignal(event);
  std::snprintf(buffer, static_cast<size_t>(size), "signal %d (%s)", event,
                name != nullptr ? name : "unknown");
}

void PortReleaseEndEvents() {
  sigset_t set = EndSignalSet();
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void PortExit(int code) {
  _exit(code);
}
