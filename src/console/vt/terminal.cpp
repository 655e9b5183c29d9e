// The terminal driver: standard input and output as one terminal, taken in raw mode for the
// run and given back exactly as found on every way out.
//
// The grid maps to the top-left 80x25 cells of the terminal. No alternate screen is used, so
// the shell's text stays in view until the program draws over it and the last screen stays
// after the end. Signals only set flags and wake the wait through a pipe; the main flow acts
// on them at the next wait or flush, so the terminal is never restored in the middle of an
// escape sequence and the game file never in the middle of a change.
//
// What each way out leaves:
// - the normal end: the last screen, the cursor at the grid cursor, the settings as found;
// - a run-time error (TerminalAbort) and an exit that skipped the end (atexit): the screen as
//   last sent and the settings as found, the cursor where the last repaint put it;
// - SIGINT, SIGTERM, SIGHUP, SIGQUIT (also from Ctrl+C and Ctrl+\): the same, then the
//   program dies by that signal; the kernel closes the game file and drops its lock;
// - Ctrl+Z (SIGTSTP): the settings as found and the cursor at the bottom left of the grid
//   while stopped; raw mode and a full repaint when continued.
// In all of them synchronized update is off, the cursor is visible and no scroll region is
// left set. The program never changes colours or switches screens.

#include "terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cell_grid.hpp"
#include "key_decoder.hpp"
#include "repaint.hpp"
#include "velloran/runtime_error.hpp"

namespace {

constexpr int InputFd = STDIN_FILENO;
constexpr int OutputFd = STDOUT_FILENO;
constexpr int ReportWaitMs = 200;    // for the answer to the cursor position request
constexpr int HangupWaitMs = 200;    // for the hangup signal that follows a lost input
constexpr int RestoreWaitMs = 1000;  // for a terminal that has stopped reading
constexpr int InputCapacity = 4096;
constexpr int RestoreCapacity = 64;
constexpr char CancelSequence = 0x18;  // CAN: ends an escape sequence cut short

bool Active = false;
bool OutputCut = false;  // a write was given up in the middle of a repaint
bool ExitRestoreRegistered = false;
struct termios SavedInput;
struct termios SavedOutput;
bool OutputSeparate = false;  // standard output is another terminal than standard input
TerminalView View;
char Out[RepaintCapacity + RestoreCapacity];
unsigned char Input[InputCapacity];
int InputLength = 0;
int64_t InputTime = 0;  // when bytes last arrived
int ReadyKey = NoKey;
int WakePipe[2] = {-1, -1};

volatile sig_atomic_t EndSignal = 0;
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

int64_t NowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void Say(const char* line) {
  ssize_t ignored = write(STDERR_FILENO, line, std::strlen(line));
  (void)ignored;
}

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
      if (EndSignal == 0) EndSignal = number;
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
  action.sa_flags = 0;  // no restart: a blocked write or wait comes back to look at the flag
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
  raw.c_cc[VMIN] = 1;  // every read follows a poll that found input
  raw.c_cc[VTIME] = 0;
  if (!SetAttributes(InputFd, raw)) return false;
  if (!OutputSeparate) return true;
  struct termios output = SavedOutput;
  output.c_oflag &= ~OPOST;
  return SetAttributes(OutputFd, output);
}

void ReadSize() {
  struct winsize ws;
  if (ioctl(OutputFd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return;
  View.Width = ws.ws_col;
  View.Height = ws.ws_row;
}

// Writes to a terminal that may be gone or stuck; gives up rather than wait for long.
void WriteQuietly(const char* bytes, int count) {
  int done = 0;
  int retries = 0;
  while (done < count && retries < 3) {
    struct pollfd p = {OutputFd, POLLOUT, 0};
    int ready = poll(&p, 1, RestoreWaitMs);
    if (ready < 0 && errno == EINTR) {
      ++retries;
      continue;
    }
    if (ready <= 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return;
    ssize_t n = write(OutputFd, bytes + done, static_cast<size_t>(count - done));
    if (n > 0) {
      done += static_cast<int>(n);
    } else if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
      ++retries;
    } else {
      return;
    }
  }
}

int Append(char* s, int length, const char* text) {
  int n = static_cast<int>(std::strlen(text));
  std::memcpy(s + length, text, static_cast<size_t>(n));
  return length + n;
}

int AppendPosition(char* s, int length, int column, int row) {
  return length + std::snprintf(s + length, 16, "\x1b[%d;%dH", row, column);
}

// The sequences that put back what a repaint may have set: a cut repaint is ended and its
// scroll region reset (which homes the cursor, so the cursor goes back to the grid cursor);
// synchronized update is ended and the cursor is visible.
int RestoreSequence(char* s) {
  int length = 0;
  if (OutputCut) {
    s[length++] = CancelSequence;
    length = Append(s, length, "\x1b[r");
    int column = Screen.Column < View.Width ? Screen.Column : View.Width;
    int row = Screen.Row < View.Height ? Screen.Row : View.Height;
    length = AppendPosition(s, length, column, row);
  }
  return Append(s, length, "\x1b[?2026l\x1b[?25h");
}

void RestoreAttributes() {
  SetAttributes(InputFd, SavedInput);
  if (OutputSeparate) SetAttributes(OutputFd, SavedOutput);
}

void ClosePipe() {
  for (int& fd : WakePipe) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

// Gives the terminal back as found; does nothing when it is not taken. Never fails and
// never calls RuntimeError, so every failure path may use it.
void ReleaseTerminal() {
  if (!Active) return;
  Active = false;
  char s[RestoreCapacity];
  WriteQuietly(s, RestoreSequence(s));
  RestoreAttributes();
  RestoreSignals();
  ClosePipe();
}

void ReleaseAtExit() {
  ReleaseTerminal();
}

[[noreturn]] void DieBySignal(int number) {
  ReleaseTerminal();
  SetDefaultAction(number);
  raise(number);
  _exit(128 + number);
}

// Ctrl+Z: the terminal goes back to the shell, with the cursor at the bottom left of the
// grid so that the shell goes on below it; after the stop raw mode comes back and the
// whole grid is shown again.
void Suspend() {
  char s[RestoreCapacity];
  int row = View.Height < ScreenRows ? View.Height : ScreenRows;
  int length = RestoreSequence(s);
  length = AppendPosition(s, length, 1, row);
  WriteQuietly(s, length);
  OutputCut = false;
  RestoreAttributes();
  struct sigaction ours;
  sigaction(SIGTSTP, nullptr, &ours);
  SetDefaultAction(SIGTSTP);
  raise(SIGTSTP);
  sigaction(SIGTSTP, &ours, nullptr);
  EnterRawMode();
  ReadSize();
  View.FullRepaint = true;
}

void ServiceSignals() {
  if (EndSignal != 0) DieBySignal(EndSignal);
  if (StopSignal != 0) {
    StopSignal = 0;
    Suspend();
  }
  if (ResumeSignal != 0) {
    // Whoever had the terminal meanwhile may have changed its modes and its content.
    ResumeSignal = 0;
    EnterRawMode();
    ReadSize();
    View.FullRepaint = true;
  }
  if (ResizeSignal != 0) {
    ResizeSignal = 0;
    ReadSize();
    View.FullRepaint = true;
  }
}

void DrainWakePipe() {
  char bytes[64];
  while (read(WakePipe[0], bytes, sizeof bytes) > 0) {
  }
}

// Writes the bytes in full; a failure is a run-time error. A termination signal that
// interrupts the write ends it: the signal is acted on by the caller.
void WriteTerminal(const char* bytes, int count) {
  int done = 0;
  while (done < count) {
    ssize_t n = write(OutputFd, bytes + done, static_cast<size_t>(count - done));
    if (n > 0) {
      done += static_cast<int>(n);
      continue;
    }
    int error = n < 0 ? errno : EIO;
    if (error == EINTR && EndSignal == 0) continue;
    if (error == EAGAIN || error == EWOULDBLOCK) {
      // Someone made the terminal non-blocking: wait until it takes more.
      struct pollfd p[2] = {{OutputFd, POLLOUT, 0}, {WakePipe[0], POLLIN, 0}};
      poll(p, 2, -1);
      if ((p[1].revents & POLLIN) != 0) DrainWakePipe();
      if (EndSignal == 0) continue;
      OutputCut = true;
      return;
    }
    OutputCut = done > 0 || error == EINTR;
    if (EndSignal != 0) return;
    RuntimeError(error);
  }
}

// Waits up to timeoutMs (-1: without end) for input or a signal, and reads what came.
// Returns 0, or the error that says the terminal's input is gone.
int ReadInput(int timeoutMs) {
  struct pollfd p[2] = {{InputFd, POLLIN, 0}, {WakePipe[0], POLLIN, 0}};
  int ready = poll(p, 2, timeoutMs);
  if (ready < 0) return errno == EINTR || errno == EAGAIN ? 0 : errno;
  if (ready == 0) return 0;
  if ((p[1].revents & POLLIN) != 0) DrainWakePipe();
  if ((p[0].revents & POLLNVAL) != 0) return EBADF;
  if ((p[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0 || InputLength == InputCapacity) return 0;
  ssize_t n = read(InputFd, Input + InputLength, static_cast<size_t>(InputCapacity - InputLength));
  if (n > 0) {
    InputLength += static_cast<int>(n);
    InputTime = NowMs();
    return 0;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return 0;
  return n < 0 ? errno : EIO;
}

// The terminal's input is gone: that is a hangup, whose signal usually follows at once and
// then decides; without it the loss is a run-time error.
[[noreturn]] void InputLost(int error) {
  int64_t deadline = NowMs() + HangupWaitMs;
  for (int64_t left = HangupWaitMs; left > 0 && EndSignal == 0; left = deadline - NowMs()) {
    struct pollfd p = {WakePipe[0], POLLIN, 0};
    poll(&p, 1, static_cast<int>(left));
  }
  if (EndSignal != 0) DieBySignal(EndSignal);
  RuntimeError(error);
}

int64_t WaitLeft() {
  return KeyWaitMs(Input, InputLength) - (NowMs() - InputTime);
}

// Takes the next key out of the input bytes into ReadyKey. A begun sequence whose wait is
// over (or that fills the buffer) is taken as it stands.
bool DecodeInput() {
  while (ReadyKey == NoKey && InputLength > 0) {
    bool complete = InputLength == InputCapacity || WaitLeft() <= 0;
    KeyStep step = DecodeKey(Input, InputLength, complete);
    if (step.Length == 0) return false;
    InputLength -= step.Length;
    std::memmove(Input, Input + step.Length, static_cast<size_t>(InputLength));
    ReadyKey = step.Key;
  }
  return ReadyKey != NoKey;
}

void WaitForKey() {
  for (;;) {
    ServiceSignals();
    if (DecodeInput()) return;
    TerminalFlush();  // sends nothing unless a resize or a resume asks for a repaint
    int64_t timeout = -1;
    if (InputLength > 0) {
      timeout = WaitLeft();
      if (timeout < 0) timeout = 0;
    }
    int error = ReadInput(static_cast<int>(timeout));
    if (error != 0) InputLost(error);
  }
}

// Writes during the start, where a failure means the terminal cannot be used.
bool WriteAtStart(const char* bytes, int count) {
  int done = 0;
  while (done < count) {
    ssize_t n = write(OutputFd, bytes + done, static_cast<size_t>(count - done));
    if (n > 0)
      done += static_cast<int>(n);
    else if (n == 0 || errno != EINTR)
      return false;
  }
  return true;
}

// Asks the terminal where its cursor is, so that the grid cursor starts where the shell left
// the terminal's. Keys typed meanwhile stay in the input. When the terminal does not answer
// in time, the cursor is taken to be at the start of the last grid row, where the shell's
// cursor usually is once the screen has filled, and its true place is left unknown.
//
// When the cursor is below row 25 of a taller terminal, the terminal's content is scrolled up
// so that the cursor's line becomes row 25: the grid keeps the top-left 80x25 cells, and what
// the shell last printed stays just above the grid cursor, as on a 25-row terminal.
bool LocateCursor() {
  if (!WriteAtStart("\x1b[6n", 4)) return false;
  int64_t deadline = NowMs() + ReportWaitMs;
  CursorReport report;
  bool found = false;
  for (;;) {
    if (EndSignal != 0) DieBySignal(EndSignal);
    found = FindCursorReport(Input, InputLength, &report);
    int64_t left = deadline - NowMs();
    if (found || left <= 0 || ReadInput(static_cast<int>(left)) != 0) break;
  }
  int column = 1;
  int row = ScreenRows;
  if (found) {
    InputLength -= report.Length;
    std::memmove(Input + report.Start, Input + report.Start + report.Length,
                 static_cast<size_t>(InputLength - report.Start));
    column = report.Column < 1 ? 1 : report.Column > View.Width ? View.Width : report.Column;
    row = report.Row < 1 ? 1 : report.Row > View.Height ? View.Height : report.Row;
    if (row > ScreenRows) {
      char s[RestoreCapacity];
      if (!WriteAtStart(s, AppendPosition(s, 0, 1, View.Height))) return false;
      char lineFeeds[RestoreCapacity];
      std::memset(lineFeeds, '\n', sizeof lineFeeds);
      for (int left = row - ScreenRows; left > 0; left -= RestoreCapacity)
        if (!WriteAtStart(lineFeeds, left < RestoreCapacity ? left : RestoreCapacity)) return false;
      if (!WriteAtStart(s, AppendPosition(s, 0, column, ScreenRows))) return false;
      row = ScreenRows;
    }
    View.Column = column;
    View.Row = row;
  }
  Screen.Column = column < ScreenColumns ? column : ScreenColumns;
  Screen.Row = row;
  return true;
}

bool SameTerminal() {
  struct stat in;
  struct stat out;
  return fstat(InputFd, &in) == 0 && fstat(OutputFd, &out) == 0 && in.st_rdev == out.st_rdev;
}

bool OpenWakePipe() {
  if (pipe(WakePipe) != 0) return false;
  for (int fd : WakePipe) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  return true;
}

}  // namespace

bool TerminalStart() {
  if (Active) return true;
  if (isatty(InputFd) == 0 || isatty(OutputFd) == 0) {
    Say("velloran: standard input and output must be a terminal\n");
    return false;
  }
  // A terminal that does not know its size (some serial lines) is taken to be 80x25.
  int width = ScreenColumns;
  int height = ScreenRows;
  struct winsize ws;
  if (ioctl(OutputFd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    width = ws.ws_col;
    height = ws.ws_row;
  }
  if (width < ScreenColumns || height < ScreenRows) {
    char line[128];
    std::snprintf(line, sizeof line,
                  "velloran: the terminal must be at least %dx%d characters, it is %dx%d\n",
                  ScreenColumns, ScreenRows, width, height);
    Say(line);
    return false;
  }
  OutputSeparate = !SameTerminal();
  if (tcgetattr(InputFd, &SavedInput) != 0 ||
      (OutputSeparate && tcgetattr(OutputFd, &SavedOutput) != 0) || !OpenWakePipe()) {
    char line[128];
    std::snprintf(line, sizeof line, "velloran: cannot use the terminal: %s\n",
                  std::strerror(errno));
    Say(line);
    ClosePipe();
    return false;
  }
  EndSignal = 0;
  StopSignal = 0;
  ResumeSignal = 0;
  ResizeSignal = 0;
  InputLength = 0;
  ReadyKey = NoKey;
  OutputCut = false;
  ResetView(View, width, height, 0, 0);
  if (!EnterRawMode()) {
    int error = errno;
    RestoreAttributes();
    ClosePipe();
    char line[128];
    std::snprintf(line, sizeof line, "velloran: cannot use the terminal: %s\n",
                  std::strerror(error));
    Say(line);
    return false;
  }
  Active = true;
  InstallSignals();
  if (!ExitRestoreRegistered) ExitRestoreRegistered = std::atexit(ReleaseAtExit) == 0;
  if (!LocateCursor()) {
    int error = errno;
    ReleaseTerminal();
    char line[128];
    std::snprintf(line, sizeof line, "velloran: cannot use the terminal: %s\n",
                  std::strerror(error));
    Say(line);
    return false;
  }
  return true;
}

void TerminalFlush() {
  if (!Active) return;
  ServiceSignals();
  int count = BuildRepaint(View, Screen, Out);
  if (count > 0) WriteTerminal(Out, count);
  ServiceSignals();
}

int TerminalReadKey() {
  if (!Active) return 27;
  TerminalFlush();
  WaitForKey();
  int key = ReadyKey;
  ReadyKey = NoKey;
  return key;
}

bool TerminalKeyReady() {
  if (!Active) return false;
  ServiceSignals();
  if (DecodeInput()) return true;
  int error = ReadInput(0);
  if (error != 0) InputLost(error);
  return DecodeInput();
}

void TerminalWaitReady() {
  if (!Active) return;
  TerminalFlush();
  WaitForKey();
}

// The last screen stays in view, the cursor at the grid cursor; the final repaint and the
// restore go out as one write.
void TerminalEnd() {
  if (!Active) return;
  ServiceSignals();
  int count = BuildRepaint(View, Screen, Out);
  count = Append(Out, count, "\x1b[?25h");
  WriteTerminal(Out, count);
  if (EndSignal != 0) DieBySignal(EndSignal);
  Active = false;
  RestoreAttributes();
  RestoreSignals();
  ClosePipe();
  if (EndSignal != 0) DieBySignal(EndSignal);
}

void TerminalAbort() {
  ReleaseTerminal();
}
