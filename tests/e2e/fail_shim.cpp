// A library preloaded into the editor by the end-to-end tests. It reports every write to
// standard output and every byte read from standard input on a log descriptor, and makes
// one chosen call fail with EIO:
//   VELLORAN_SHIM_WRITES_FD=n   the log: 'w' per write to fd 1, 'r' per byte read from fd 0
//   VELLORAN_SHIM_FAIL=call:k   the k-th call of write1 (write to fd 1), pwrite, fsync or
//                               fdatasync fails

#include <dlfcn.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

using WriteFn = ssize_t (*)(int, const void*, size_t);
using ReadFn = ssize_t (*)(int, void*, size_t);
using PwriteFn = ssize_t (*)(int, const void*, size_t, off_t);
using SyncFn = int (*)(int);

WriteFn RealWrite;
ReadFn RealRead;
PwriteFn RealPwrite;
PwriteFn RealPwrite64;
SyncFn RealFsync;
SyncFn RealFdatasync;

int LogFd = -1;
char FailCall[16];
long FailAt = 0;
long Calls[4];  // write1, pwrite, fsync, fdatasync
constexpr const char* CallNames[4] = {"write1", "pwrite", "fsync", "fdatasync"};

template <typename T>
T Next(const char* name) {
  void* symbol = dlsym(RTLD_NEXT, name);
  T fn;
  std::memcpy(&fn, &symbol, sizeof fn);
  return fn;
}

__attribute__((constructor)) void Setup() {
  RealWrite = Next<WriteFn>("write");
  RealRead = Next<ReadFn>("read");
  RealPwrite = Next<PwriteFn>("pwrite");
  RealPwrite64 = Next<PwriteFn>("pwrite64");
  RealFsync = Next<SyncFn>("fsync");
  RealFdatasync = Next<SyncFn>("fdatasync");
  if (const char* fd = std::getenv("VELLORAN_SHIM_WRITES_FD")) LogFd = std::atoi(fd);
  if (const char* fail = std::getenv("VELLORAN_SHIM_FAIL")) {
    const char* colon = std::strchr(fail, ':');
    if (colon != nullptr && static_cast<size_t>(colon - fail) < sizeof FailCall) {
      std::memcpy(FailCall, fail, static_cast<size_t>(colon - fail));
      FailAt = std::atol(colon + 1);
    }
  }
}

// Counts a call; true when it is the one to fail.
bool Fails(int call) {
  ++Calls[call];
  return FailAt > 0 && Calls[call] == FailAt && std::strcmp(FailCall, CallNames[call]) == 0;
}

void Log(char event, ssize_t count) {
  if (LogFd < 0) return;
  char events[4096];
  while (count > 0) {
    size_t n =
        count < static_cast<ssize_t>(sizeof events) ? static_cast<size_t>(count) : sizeof events;
    std::memset(events, event, n);
    if (RealWrite(LogFd, events, n) <= 0) return;
    count -= static_cast<ssize_t>(n);
  }
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* buffer, size_t count) {
  if (fd == STDOUT_FILENO) {
    Log('w', 1);
    if (Fails(0)) {
      errno = EIO;
      return -1;
    }
  }
  return RealWrite(fd, buffer, count);
}

ssize_t read(int fd, void* buffer, size_t count) {
  ssize_t n = RealRead(fd, buffer, count);
  if (fd == STDIN_FILENO && n > 0) Log('r', n);
  return n;
}

ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset) {
  if (Fails(1)) {
    errno = EIO;
    return -1;
  }
  return RealPwrite(fd, buffer, count, offset);
}

ssize_t pwrite64(int fd, const void* buffer, size_t count, off_t offset) {
  if (Fails(1)) {
    errno = EIO;
    return -1;
  }
  return RealPwrite64(fd, buffer, count, offset);
}

int fsync(int fd) {
  if (Fails(2)) {
    errno = EIO;
    return -1;
  }
  return RealFsync(fd);
}

int fdatasync(int fd) {
  if (Fails(3)) {
    errno = EIO;
    return -1;
  }
  return RealFdatasync(fd);
}
}
