// The process on POSIX: arguments, standard input, output and error, error texts, the
// immediate end of the run.

#include <signal.h>
#include <unistd.h>

#include <cerrno>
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
  // A closed reader of standard error must not turn a message into a death by SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  size_t length = std::strlen(line);
  while (length > 0) {
    ssize_t n = write(STDERR_FILENO, line, length);
    if (n <= 0) return;
    line += n;
    length -= static_cast<size_t>(n);
  }
}

int PortWriteOutput(const char* bytes, int count) {
  while (count > 0) {
    ssize_t n = write(STDOUT_FILENO, bytes, static_cast<size_t>(count));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    bytes += n;
    count -= static_cast<int>(n);
  }
  return 0;
}

void PortErrorText(int code, char* buffer, int size) {
  if (size <= 0) return;
  std::strncpy(buffer, std::strerror(code), static_cast<size_t>(size - 1));
  buffer[size - 1] = '\0';
}

void PortExit(int code) {
  _exit(code);
}
