// A library preloaded into the editor by the end-to-end tests. It reports, in the order they
// happen, the writes to standard output, the bytes read from standard input and every call on
// the game file, and makes one chosen call fail:
//   VELLORAN_SHIM_WRITES_FD=n       the log, one record per line: a letter and a number
//       w<result>   a write to the terminal output and what it returned (-1: failed): to fd 1
//                   or to a descriptor the program opened anew on the same terminal
//       r<count>    bytes read from fd 0
//       o<fd>       DUNE2.EXE opened on fd
//       R, W, S, D, C and the result: pread, pwrite, fsync, fdatasync, close of the game file
//   VELLORAN_SHIM_FAIL=call:k[:errno][+]  the k-th call of write1 (write to the terminal
//       output), pread, pwrite, fsync, fdatasync or close fails with errno (a number; EIO when
//       left out); with a trailing +, every such call from the k-th on fails.
//       All but write1 count only calls on the descriptor that was opened for a path ending in
//       DUNE2.EXE, so the calls of the runtime on other files neither count nor fail.
//   VELLORAN_SHIM_OPEN_IN_LEASE=1  as soon as the program has taken a write lease on the game
//       file, another process opens the file (as a file manager or an indexer might at that
//       moment) and ends; the log then has a line "L0" when that open succeeded, "L<errno>"
//       when it failed.
//   VELLORAN_SHIM_HOLD_KEY_WAITS=k  a slow link that is never too slow: after each of the
//       first k reads from fd 0 that end within a key begun (Esc, Esc [ or Esc O), the
//       program's next timed wait (select) for more input is held until more has come, then
//       made as asked; the log then has "T<the wait's time limit in ms>" and "A<ms from that
//       read to the wait>". So the rest of the key comes within the wait however long the test
//       takes to send it.
//   VELLORAN_SHIM_KILL_AFTER_PWRITE=k  the process kills itself with SIGKILL as soon as the
//       k-th pwrite on the game file has returned, as an OOM kill or a power loss might
//       strike right after a write.
//   VELLORAN_SHIM_SIGNAL_AFTER_PWRITE=k:signal  the process sends itself the signal (a number)
//       as soon as the k-th pwrite on the game file has returned, as a user's Ctrl+C or a
//       system's shutdown might come in the middle of a change.
//   VELLORAN_SHIM_TRUNCATE_AFTER_PWRITE=k:size  the game file is cut to size bytes as soon as
//       the k-th pwrite on it has returned, as a program that ignores locks might do.
//   VELLORAN_SHIM_TRUNCATE_BEFORE_PWRITE=k:size  the same right before the k-th pwrite, after
//       the program last looked at the size: a write that comes late.
//   VELLORAN_SHIM_RUN_BEFORE_PWRITE=k:command  right before the k-th pwrite on the game file,
//       command runs through /bin/sh (without this library) and is waited for, as a second
//       run started at that moment would be.

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

using WriteFn = ssize_t (*)(int, const void*, size_t);
using ReadFn = ssize_t (*)(int, void*, size_t);
using PreadFn = ssize_t (*)(int, void*, size_t, off_t);
using PwriteFn = ssize_t (*)(int, const void*, size_t, off_t);
using SyncFn = int (*)(int);
using OpenFn = int (*)(const char*, int, ...);
using OpenatFn = int (*)(int, const char*, int, ...);
using FcntlFn = int (*)(int, int, ...);
using SelectFn = int (*)(int, fd_set*, fd_set*, fd_set*, struct timeval*);

WriteFn RealWrite;
ReadFn RealRead;
PreadFn RealPread;
PreadFn RealPread64;
PwriteFn RealPwrite;
PwriteFn RealPwrite64;
SyncFn RealFsync;
SyncFn RealFdatasync;
SyncFn RealClose;
OpenFn RealOpen;
OpenFn RealOpen64;
OpenatFn RealOpenat;
OpenatFn RealOpenat64;
FcntlFn RealFcntl;
SelectFn RealSelect;

enum Call { Write1, Pread, Pwrite, Fsync, Fdatasync, Close, CallCount };
constexpr const char* CallNames[CallCount] = {"write1", "pread",     "pwrite",
                                              "fsync",  "fdatasync", "close"};
constexpr char CallLetters[CallCount] = {'w', 'R', 'W', 'S', 'D', 'C'};

int LogFd = -1;
int GameFd = -1;
int TerminalFd = -1;  // the terminal output opened anew by the program
char GamePath[4096];
bool OpenInLease = false;
char FailCall[16];
long FailAt = 0;
int FailErrno = EIO;
bool FailFromThenOn = false;
long Calls[CallCount];
long KillAfterPwrite = 0;
long SignalAfterPwrite = 0;
long TruncateAfterPwrite = 0;
long TruncateTo = 0;
long TruncateBeforePwrite = 0;
long TruncateBeforeTo = 0;
long RunBeforePwrite = 0;
const char* RunCommand = nullptr;
int SignalToSend = 0;
long HoldKeyWaits = 0;  // how many waits for the rest of a key are held
long KeysBegun = 0;     // reads from fd 0 that ended within a key begun
long HeldKeyRead = -1;  // when the last of those came (ms), until its wait is held

template <typename T>
T Next(const char* name) {
  void* symbol = dlsym(RTLD_NEXT, name);
  T fn;
  std::memcpy(&fn, &symbol, sizeof fn);
  return fn;
}

// Finds the real calls and reads the settings; runs before the program, and at the first
// wrapped call should another library's start-up come first.
void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  RealWrite = Next<WriteFn>("write");
  RealRead = Next<ReadFn>("read");
  RealPread = Next<PreadFn>("pread");
  RealPread64 = Next<PreadFn>("pread64");
  RealPwrite = Next<PwriteFn>("pwrite");
  RealPwrite64 = Next<PwriteFn>("pwrite64");
  RealFsync = Next<SyncFn>("fsync");
  RealFdatasync = Next<SyncFn>("fdatasync");
  RealClose = Next<SyncFn>("close");
  RealOpen = Next<OpenFn>("open");
  RealOpen64 = Next<OpenFn>("open64");
  RealOpenat = Next<OpenatFn>("openat");
  RealOpenat64 = Next<OpenatFn>("openat64");
  RealFcntl = Next<FcntlFn>("fcntl");
  RealSelect = Next<SelectFn>("select");
  if (const char* hold = std::getenv("VELLORAN_SHIM_HOLD_KEY_WAITS"))
    HoldKeyWaits = std::atol(hold);
  if (const char* open = std::getenv("VELLORAN_SHIM_OPEN_IN_LEASE")) OpenInLease = *open == '1';
  if (const char* kill = std::getenv("VELLORAN_SHIM_KILL_AFTER_PWRITE"))
    KillAfterPwrite = std::atol(kill);
  if (const char* fd = std::getenv("VELLORAN_SHIM_WRITES_FD")) LogFd = std::atoi(fd);
  if (const char* cut = std::getenv("VELLORAN_SHIM_TRUNCATE_AFTER_PWRITE")) {
    char* end = nullptr;
    TruncateAfterPwrite = std::strtol(cut, &end, 10);
    if (end != nullptr && *end == ':') TruncateTo = std::atol(end + 1);
  }
  if (const char* cut = std::getenv("VELLORAN_SHIM_TRUNCATE_BEFORE_PWRITE")) {
    char* end = nullptr;
    TruncateBeforePwrite = std::strtol(cut, &end, 10);
    if (end != nullptr && *end == ':') TruncateBeforeTo = std::atol(end + 1);
  }
  if (const char* run = std::getenv("VELLORAN_SHIM_RUN_BEFORE_PWRITE")) {
    char* end = nullptr;
    RunBeforePwrite = std::strtol(run, &end, 10);
    if (end != nullptr && *end == ':') RunCommand = end + 1;
  }
  if (const char* sig = std::getenv("VELLORAN_SHIM_SIGNAL_AFTER_PWRITE")) {
    char* end = nullptr;
    SignalAfterPwrite = std::strtol(sig, &end, 10);
    if (end != nullptr && *end == ':') SignalToSend = std::atoi(end + 1);
  }
  if (const char* fail = std::getenv("VELLORAN_SHIM_FAIL")) {
    const char* colon = std::strchr(fail, ':');
    if (colon != nullptr && static_cast<size_t>(colon - fail) < sizeof FailCall) {
      std::memcpy(FailCall, fail, static_cast<size_t>(colon - fail));
      char* end = nullptr;
      FailAt = std::strtol(colon + 1, &end, 10);
      if (end != nullptr && *end == ':')
        FailErrno = static_cast<int>(std::strtol(end + 1, &end, 10));
      FailFromThenOn = end != nullptr && *end == '+';
    }
  }
}

__attribute__((constructor)) void SetupAtLoad() {
  Setup();
}

void Log(char event, long value) {
  if (LogFd < 0) return;
  char record[32];
  int n = std::snprintf(record, sizeof record, "%c%ld\n", event, value);
  if (n > 0) RealWrite(LogFd, record, static_cast<size_t>(n));
}

// Counts a call; true when it is the one to fail.
bool Fails(Call call) {
  ++Calls[call];
  bool chosen = FailFromThenOn ? Calls[call] >= FailAt : Calls[call] == FailAt;
  return FailAt > 0 && chosen && std::strcmp(FailCall, CallNames[call]) == 0;
}

// Runs a call on the game file: counted, logged with its result, failed when chosen.
template <typename Fn>
auto OnGameFile(Call call, Fn real) -> decltype(real()) {
  if (Fails(call)) {
    Log(CallLetters[call], -1);
    errno = FailErrno;
    return -1;
  }
  auto result = real();
  int saved = errno;
  Log(CallLetters[call], static_cast<long>(result));
  errno = saved;
  return result;
}

// Ends the process without a chance to clean up once the chosen pwrite has returned.
void KillAfterChosenPwrite() {
  if (KillAfterPwrite > 0 && Calls[Pwrite] == KillAfterPwrite) raise(SIGKILL);
  if (TruncateAfterPwrite > 0 && Calls[Pwrite] == TruncateAfterPwrite) {
    int saved = errno;
    if (ftruncate(GameFd, static_cast<off_t>(TruncateTo)) != 0) Log('X', errno);
    errno = saved;
  }
  if (SignalAfterPwrite > 0 && Calls[Pwrite] == SignalAfterPwrite && SignalToSend > 0) {
    int saved = errno;
    kill(getpid(), SignalToSend);
    errno = saved;
  }
}

// Before the pwrite about to be made (the next one counted): the cut or the second run chosen.
void BeforeChosenPwrite() {
  long next = Calls[Pwrite] + 1;
  int saved = errno;
  if (TruncateBeforePwrite > 0 && next == TruncateBeforePwrite &&
      ftruncate(GameFd, static_cast<off_t>(TruncateBeforeTo)) != 0)
    Log('X', errno);
  if (RunBeforePwrite > 0 && next == RunBeforePwrite && RunCommand != nullptr) {
    pid_t child = fork();
    if (child == 0) {
      unsetenv("LD_PRELOAD");
      execl("/bin/sh", "sh", "-c", RunCommand, static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    if (child > 0) waitpid(child, &status, 0);
  }
  errno = saved;
}

bool IsGameFile(int fd) {
  return fd >= 0 && fd == GameFd;
}

bool NamesGameFile(const char* path) {
  constexpr const char* Name = "DUNE2.EXE";
  size_t length = std::strlen(path);
  size_t nameLength = std::strlen(Name);
  return length >= nameLength && std::strcmp(path + length - nameLength, Name) == 0;
}

bool SameTerminalAsOutput(int fd) {
  struct stat opened;
  struct stat output;
  return fstat(fd, &opened) == 0 && fstat(STDOUT_FILENO, &output) == 0 && S_ISCHR(opened.st_mode) &&
         S_ISCHR(output.st_mode) && opened.st_rdev == output.st_rdev;
}

bool IsTerminalOutput(int fd) {
  return fd == STDOUT_FILENO || (fd >= 0 && fd == TerminalFd);
}

int Opened(const char* path, int fd) {
  if (fd >= 0 && fd != STDOUT_FILENO) {
    int saved = errno;
    if (SameTerminalAsOutput(fd))
      TerminalFd = fd;
    else if (fd == TerminalFd)
      TerminalFd = -1;
    errno = saved;
  }
  if (fd >= 0 && NamesGameFile(path)) {
    GameFd = fd;
    std::snprintf(GamePath, sizeof GamePath, "%s", path);
    int saved = errno;
    Log('o', fd);
    errno = saved;
  }
  return fd;
}

// Another process opens the game file for reading, without waiting for the lease to be
// given back, and ends.
void OpenElsewhere() {
  int saved = errno;
  pid_t child = fork();
  if (child == 0) {
    int fd = RealOpen(GamePath, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    Log('L', fd >= 0 ? 0 : errno);
    _exit(0);
  }
  int status = 0;
  if (child > 0) waitpid(child, &status, 0);
  errno = saved;
}

long NowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Whether bytes end within an escape sequence that a key begins with.
bool EndsWithinAKey(const unsigned char* bytes, ssize_t n) {
  if (bytes[n - 1] == 0x1B) return true;
  return n >= 2 && bytes[n - 2] == 0x1B && (bytes[n - 1] == '[' || bytes[n - 1] == 'O');
}

// After a read from fd 0: notes a key begun whose wait is to be held.
void NoteInput(const void* buffer, ssize_t n) {
  if (HoldKeyWaits <= 0 || n <= 0) return;
  HeldKeyRead = -1;
  if (KeysBegun < HoldKeyWaits && EndsWithinAKey(static_cast<const unsigned char*>(buffer), n)) {
    ++KeysBegun;
    HeldKeyRead = NowMs();
  }
}

// Holds a timed wait for input that follows a noted read until fd 0 has more (or a signal
// comes).
void HoldKeyWaitUntilInput(fd_set* readable, const struct timeval* limit) {
  if (HeldKeyRead < 0 || limit == nullptr || readable == nullptr ||
      !FD_ISSET(STDIN_FILENO, readable))
    return;
  long limitMs = static_cast<long>(limit->tv_sec) * 1000 + limit->tv_usec / 1000;
  if (limitMs <= 0) return;
  int saved = errno;
  Log('T', limitMs);
  Log('A', NowMs() - HeldKeyRead);
  HeldKeyRead = -1;
  // A signal ends the hold too, so that the program sees its event at once.
  struct pollfd input = {STDIN_FILENO, POLLIN, 0};
  poll(&input, 1, -1);
  errno = saved;
}

bool TakesMode(int flags) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* buffer, size_t count) {
  Setup();
  if (!IsTerminalOutput(fd)) return RealWrite(fd, buffer, count);
  if (Fails(Write1)) {
    Log('w', -1);
    errno = FailErrno;
    return -1;
  }
  ssize_t n = RealWrite(fd, buffer, count);
  int saved = errno;
  Log('w', static_cast<long>(n));
  errno = saved;
  return n;
}

ssize_t read(int fd, void* buffer, size_t count) {
  Setup();
  ssize_t n = RealRead(fd, buffer, count);
  if (fd == STDIN_FILENO && n > 0) {
    int saved = errno;
    Log('r', static_cast<long>(n));
    NoteInput(buffer, n);
    errno = saved;
  }
  return n;
}

int select(int count, fd_set* readable, fd_set* writable, fd_set* errors, struct timeval* limit) {
  Setup();
  HoldKeyWaitUntilInput(readable, limit);
  return RealSelect(count, readable, writable, errors, limit);
}

ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
  Setup();
  if (!IsGameFile(fd)) return RealPread(fd, buffer, count, offset);
  return OnGameFile(Pread, [&] { return RealPread(fd, buffer, count, offset); });
}

ssize_t pread64(int fd, void* buffer, size_t count, off_t offset) {
  Setup();
  if (!IsGameFile(fd)) return RealPread64(fd, buffer, count, offset);
  return OnGameFile(Pread, [&] { return RealPread64(fd, buffer, count, offset); });
}

ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset) {
  Setup();
  if (!IsGameFile(fd)) return RealPwrite(fd, buffer, count, offset);
  BeforeChosenPwrite();
  ssize_t n = OnGameFile(Pwrite, [&] { return RealPwrite(fd, buffer, count, offset); });
  KillAfterChosenPwrite();
  return n;
}

ssize_t pwrite64(int fd, const void* buffer, size_t count, off_t offset) {
  Setup();
  if (!IsGameFile(fd)) return RealPwrite64(fd, buffer, count, offset);
  BeforeChosenPwrite();
  ssize_t n = OnGameFile(Pwrite, [&] { return RealPwrite64(fd, buffer, count, offset); });
  KillAfterChosenPwrite();
  return n;
}

int fsync(int fd) {
  Setup();
  if (!IsGameFile(fd)) return RealFsync(fd);
  return OnGameFile(Fsync, [&] { return RealFsync(fd); });
}

int fdatasync(int fd) {
  Setup();
  if (!IsGameFile(fd)) return RealFdatasync(fd);
  return OnGameFile(Fdatasync, [&] { return RealFdatasync(fd); });
}

int close(int fd) {
  Setup();
  if (!IsGameFile(fd)) return RealClose(fd);
  int result = OnGameFile(Close, [&] { return RealClose(fd); });
  if (result == 0) GameFd = -1;
  return result;
}

int fcntl(int fd, int cmd, ...) {
  Setup();
  va_list list;
  va_start(list, cmd);
  void* argument = va_arg(list, void*);  // an int or a pointer, passed on as it came
  va_end(list);
  int result = RealFcntl(fd, cmd, argument);
  if (OpenInLease && IsGameFile(fd) && cmd == F_SETLEASE &&
      static_cast<int>(reinterpret_cast<intptr_t>(argument)) == F_WRLCK && result == 0)
    OpenElsewhere();
  return result;
}

int open(const char* path, int flags, ...) {
  Setup();
  mode_t mode = 0;
  if (TakesMode(flags)) {
    va_list list;
    va_start(list, flags);
    mode = static_cast<mode_t>(va_arg(list, int));
    va_end(list);
  }
  return Opened(path, RealOpen(path, flags, mode));
}

int open64(const char* path, int flags, ...) {
  Setup();
  mode_t mode = 0;
  if (TakesMode(flags)) {
    va_list list;
    va_start(list, flags);
    mode = static_cast<mode_t>(va_arg(list, int));
    va_end(list);
  }
  return Opened(path, RealOpen64(path, flags, mode));
}

int openat(int dir, const char* path, int flags, ...) {
  Setup();
  mode_t mode = 0;
  if (TakesMode(flags)) {
    va_list list;
    va_start(list, flags);
    mode = static_cast<mode_t>(va_arg(list, int));
    va_end(list);
  }
  return Opened(path, RealOpenat(dir, path, flags, mode));
}

int openat64(int dir, const char* path, int flags, ...) {
  Setup();
  mode_t mode = 0;
  if (TakesMode(flags)) {
    va_list list;
    va_start(list, flags);
    mode = static_cast<mode_t>(va_arg(list, int));
    va_end(list);
  }
  return Opened(path, RealOpenat64(dir, path, flags, mode));
}
}
