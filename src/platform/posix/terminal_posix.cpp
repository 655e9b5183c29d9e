// The terminal port on POSIX: standard input and output as one terminal, raw mode through
// termios, the window size through TIOCGWINSZ, and signals that only set a flag and wake the
// wait through a pipe, so that the driver acts on them at its next wait or write. The grid
// is shown with escape sequences: the VT writer's bytes go out through WriteBytes.
//
// Output goes through an open file description of the editor's own (the output terminal
// opened anew by name), made non-blocking: a write never blocks the reaction to a signal,
// and the shell's description keeps its flags whatever way the editor ends, a kill included.
// Waits use select(2), which works on terminal devices everywhere (poll(2) does not on every
// system), with poll(2) for a descriptor beyond select's limit.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "velloran/port/terminal_port.hpp"
#include "velloran/vt_output.hpp"

namespace {

constexpr int InputFd = STDIN_FILENO;
constexpr int StandardOutputFd = STDOUT_FILENO;

bool Taken = false;
struct termios SavedInput;
struct termios SavedOutput;
bool OutputSeparate = false;      // standard output is another terminal than standard input
int OutputFd = StandardOutputFd;  // the editor's own description of the output terminal
bool OutputBlocking = true;       // OutputFd is the shared standard output, left blocking
int WakePipe[2] = {-1, -1};
// The size the check found (a terminal that does not say is taken to be 80x25), which the
// start of the output takes, so that the start reads it only once.
int CheckedWidth = GridColumns;
int CheckedHeight = GridRows;

volatile sig_atomic_t EndCode = 0;
volatile sig_atomic_t EndTaken = 0;
volatile sig_atomic_t StopSignal = 0;
volatile sig_atomic_t ResumeSignal = 0;
volatile sig_atomic_t ResizeSignal = 0;

struct HandledSignal {
  int Number;
  bool Installed;
  struct sigaction Previous;
};
HandledSignal Handled[] = {{SIGINT, false, {}},  {SIGTERM, false, {}}, {SIGHUP, false, {}},
                           {SIGQUIT, false, {}}, {SIGTSTP, false, {}}, {SIGCONT, false, {}},
                           {SIGWINCH, false, {}}};

void OnSignal(int number) {
  int savedErrno = errno;
  switch (number) {
    case SIGTSTP:
      StopSignal = 1;
      break;
    case SIGCONT:
      ResumeSignal = 1;
      break;
    case SIGWINCH:
      ResizeSignal = 1;
      break;
    default:
      if (EndCode == 0) EndCode = number;
      break;
  }
  char wake = 0;
  ssize_t ignored = write(WakePipe[1], &wake, 1);
  (void)ignored;
  errno = savedErrno;
}

void InstallSignals() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: a blocked call comes back to look at the flag
  for (HandledSignal& s : Handled) {
    s.Installed = false;
    if (sigaction(s.Number, nullptr, &s.Previous) != 0) continue;
    // A signal ignored at start (nohup, a shell without job control) stays ignored.
    bool ignored = s.Previous.sa_handler == SIG_IGN;
    if (ignored && s.Number != SIGCONT && s.Number != SIGWINCH) continue;
    s.Installed = sigaction(s.Number, &action, nullptr) == 0;
  }
}

void RestoreSignals() {
  for (HandledSignal& s : Handled) {
    if (s.Installed) sigaction(s.Number, &s.Previous, nullptr);
    s.Installed = false;
  }
}

void SetDefaultAction(int number) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(number, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, number);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

bool SetAttributes(int fd, const struct termios& t) {
  for (;;) {
    if (tcsetattr(fd, TCSANOW, &t) == 0) return true;
    if (errno != EINTR) return false;
  }
}

// Raw mode: keys byte by byte without echo or line editing, output untouched. ISIG stays on
// so that the terminal's interrupt, quit and suspend keys (Ctrl+C, Ctrl+\, Ctrl+Z) still
// raise their signals; flow control and the extended characters (Ctrl+S, Ctrl+Q, Ctrl+V,
// Ctrl+O) become ordinary keys.
bool EnterRawMode() {
  struct termios raw = SavedInput;
  raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~OPOST;
  raw.c_lflag &= ~(ECHO | ECHONL | ICANON | IEXTEN);
  raw.c_lflag |= ISIG;
  raw.c_cc[VMIN] = 1;  // every read follows a wait that found input
  raw.c_cc[VTIME] = 0;
  if (!SetAttributes(InputFd, raw)) return false;
  if (!OutputSeparate) return true;
  struct termios output = SavedOutput;
  output.c_oflag &= ~OPOST;
  return SetAttributes(StandardOutputFd, output);
}

void RestoreAttributes() {
  SetAttributes(InputFd, SavedInput);
  if (OutputSeparate) SetAttributes(StandardOutputFd, SavedOutput);
}

bool SameDevice(int a, int b) {
  struct stat first;
  struct stat second;
  return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_rdev == second.st_rdev;
}

void CloseDescriptor(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

void ClosePipe() {
  for (int& fd : WakePipe) CloseDescriptor(fd);
}

void CloseOutput() {
  if (OutputFd != StandardOutputFd) close(OutputFd);
  OutputFd = StandardOutputFd;
}

bool OpenWakePipe() {
  if (pipe(WakePipe) != 0) return false;
  for (int fd : WakePipe) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  return true;
}

// Opens the output terminal anew by its name, non-blocking, so that the flag stays on the
// editor's own description. Where the name cannot be opened (or names another device), the
// shared standard output is used as it is, blocking, which a signal still interrupts.
void OpenOutput() {
  OutputFd = StandardOutputFd;
  OutputBlocking = true;
  const char* name = ttyname(StandardOutputFd);
  if (name == nullptr) return;
  int fd = open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  if (!SameDevice(fd, StandardOutputFd)) {
    close(fd);
    return;
  }
  OutputFd = fd;
  OutputBlocking = false;
}

void DrainWakePipe() {
  char bytes[64];
  while (read(WakePipe[0], bytes, sizeof bytes) > 0) {
  }
}

int64_t Elapsed(int64_t since) {
  return PortNowMs() - since;
}

// What a wait found.
struct Readiness {
  bool Ready;  // the descriptor can be read or written, or has an error to report
  bool Woken;  // a signal wrote into the wake pipe
  int Error;   // the wait itself failed (not by a signal)
};

Readiness WaitWithPoll(int fd, bool forOutput, int timeoutMs) {
  struct pollfd p[2] = {{fd, static_cast<short>(forOutput ? POLLOUT : POLLIN), 0},
                        {WakePipe[0], POLLIN, 0}};
  int count = fd >= 0 ? 2 : 1;
  struct pollfd* first = fd >= 0 ? p : p + 1;
  int ready = poll(first, static_cast<nfds_t>(count), timeoutMs);
  if (ready < 0) return {false, false, errno == EINTR || errno == EAGAIN ? 0 : errno};
  Readiness r = {false, false, 0};
  if (fd >= 0) r.Ready = p[0].revents != 0;
  r.Woken = (p[1].revents & POLLIN) != 0;
  if (fd >= 0 && (p[0].revents & POLLNVAL) != 0) r.Error = EBADF;
  return r;
}

// Waits up to timeoutMs (-1: no limit) until fd (-1: none) is ready or a signal wakes the
// pipe; drains the pipe.
Readiness WaitFor(int fd, bool forOutput, int timeoutMs) {
  Readiness r = {false, false, 0};
  int highest = fd > WakePipe[0] ? fd : WakePipe[0];
  if (highest >= FD_SETSIZE) {
    r = WaitWithPoll(fd, forOutput, timeoutMs);
  } else {
    fd_set readable;
    fd_set writable;
    FD_ZERO(&readable);
    FD_ZERO(&writable);
    if (WakePipe[0] >= 0) FD_SET(WakePipe[0], &readable);
    fd_set* own = forOutput ? &writable : &readable;
    if (fd >= 0) FD_SET(fd, own);
    // A hangup or an error shows as readable (input) or writable (output).
    struct timeval limit = {timeoutMs / 1000, static_cast<suseconds_t>(timeoutMs % 1000) * 1000};
    int ready =
        select(highest + 1, &readable, &writable, nullptr, timeoutMs < 0 ? nullptr : &limit);
    if (ready < 0) return {false, false, errno == EINTR || errno == EAGAIN ? 0 : errno};
    r.Ready = fd >= 0 && FD_ISSET(fd, own);
    r.Woken = WakePipe[0] >= 0 && FD_ISSET(WakePipe[0], &readable);
  }
  if (r.Woken) DrainWakePipe();
  return r;
}

int TimeLeft(int timeoutMs, int64_t start) {
  if (timeoutMs < 0) return -1;
  int64_t left = timeoutMs - Elapsed(start);
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

PortTerminalStatus PortTerminalCheck(int* width, int* height, int* error) {
  *width = 0;
  *height = 0;
  *error = 0;
  if (isatty(InputFd) == 0 || isatty(StandardOutputFd) == 0) return PortTerminalNotTerminal;
  if (PortTerminalSize(width, height)) {
    CheckedWidth = *width;
    CheckedHeight = *height;
  }
  return PortTerminalReady;
}

namespace {

// Writes bytes without blocking past the time limit (-1: no limit) or a pending end event.
// Returns the number written (fewer than count when time ran out or an end event came), or
// -error on a failure of the terminal.
int WriteBytes(const char* bytes, int count, int timeoutMs) {
  int64_t start = PortNowMs();
  int done = 0;
  while (done < count && !PortEndPending()) {
    // A blocking description is written only once it takes output, so that a time limit
    // holds there too (as far as the terminal's room goes).
    if (OutputBlocking && timeoutMs >= 0) {
      int left = TimeLeft(timeoutMs, start);
      Readiness r = WaitFor(OutputFd, true, left);
      if (r.Error != 0) return done > 0 ? done : -r.Error;
      if (!r.Ready && TimeLeft(timeoutMs, start) > 0) continue;  // a signal woke the wait
      if (!r.Ready) break;
    }
    ssize_t n = write(OutputFd, bytes + done, static_cast<size_t>(count - done));
    if (n > 0) {
      done += static_cast<int>(n);
      continue;
    }
    int error = n < 0 ? errno : EIO;
    if (error == EINTR) continue;
    if (error != EAGAIN && error != EWOULDBLOCK) return done > 0 ? done : -error;
    // The terminal takes no more for now: wait for room, a signal or the time limit.
    int left = TimeLeft(timeoutMs, start);
    if (left == 0) break;
    Readiness r = WaitFor(OutputFd, true, left);
    if (r.Error != 0) return done > 0 ? done : -r.Error;
  }
  return done;
}

}  // namespace

int PortTerminalTake() {
  if (Taken) return 0;
  OutputSeparate = !SameDevice(InputFd, StandardOutputFd);
  if (tcgetattr(InputFd, &SavedInput) != 0 ||
      (OutputSeparate && tcgetattr(StandardOutputFd, &SavedOutput) != 0) || !OpenWakePipe()) {
    int error = errno;
    ClosePipe();
    return error;
  }
  EndCode = 0;
  EndTaken = 0;
  StopSignal = 0;
  ResumeSignal = 0;
  ResizeSignal = 0;
  if (!EnterRawMode()) {
    int error = errno;
    RestoreAttributes();
    ClosePipe();
    return error;
  }
  OpenOutput();
  Taken = true;
  InstallSignals();
  VtStart({WriteBytes, PortEndPending}, CheckedWidth, CheckedHeight);
  return 0;
}

void PortTerminalGiveBack() {
  if (!Taken) return;
  Taken = false;
  RestoreAttributes();
  RestoreSignals();
  CloseOutput();
  ClosePipe();
}

void PortTerminalRetake() {
  if (Taken) EnterRawMode();
}

bool PortTerminalSize(int* width, int* height) {
  struct winsize ws;
  if (ioctl(StandardOutputFd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0)
    return false;
  *width = ws.ws_col;
  *height = ws.ws_row;
  return true;
}

bool PortTerminalCursor(int* column, int* row) {
  (void)column;
  (void)row;
  return false;
}

PortReadResult PortTerminalRead(unsigned char* buffer, int capacity, int timeoutMs) {
  Readiness r = WaitFor(InputFd, false, timeoutMs);
  if (r.Error != 0) return {0, r.Error};
  if (!r.Ready || capacity <= 0) return {0, 0};
  ssize_t n = read(InputFd, buffer, static_cast<size_t>(capacity));
  if (n > 0) return {static_cast<int>(n), 0};
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return {0, 0};
  return {0, n < 0 ? errno : EIO};
}

bool PortTerminalWaitEnd(int timeoutMs) {
  int64_t start = PortNowMs();
  while (!PortEndPending()) {
    int left = TimeLeft(timeoutMs, start);
    if (left == 0) break;
    WaitFor(-1, false, left);
  }
  return PortEndPending();
}

PortEvent PortTakeEvent() {
  if (PortEndPending()) {
    EndTaken = 1;
    return PortEndAsked;
  }
  if (StopSignal != 0) {
    StopSignal = 0;
    return PortSuspendAsked;
  }
  if (ResumeSignal != 0) {
    ResumeSignal = 0;
    return PortResumed;
  }
  if (ResizeSignal != 0) {
    ResizeSignal = 0;
    return PortResized;
  }
  return PortNoEvent;
}

bool PortEndPending() {
  return EndCode != 0 && EndTaken == 0;
}

int PortEndCode() {
  return EndCode;
}

// The modes go back as found while stopped; the driver sets raw mode again with
// PortTerminalRetake once continued.
void PortSuspend() {
  RestoreAttributes();
  struct sigaction ours;
  sigaction(SIGTSTP, nullptr, &ours);
  SetDefaultAction(SIGTSTP);
  raise(SIGTSTP);
  sigaction(SIGTSTP, &ours, nullptr);
}

void PortDieByEnd(int code) {
  PortTerminalGiveBack();
  SetDefaultAction(code);
  raise(code);
  _exit(128 + code);
}

int64_t PortNowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}
