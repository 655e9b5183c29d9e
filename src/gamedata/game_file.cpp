// The game file, held open for exclusive use for the whole run and read and written one byte
// at a time at absolute positions. Nothing is cached, so every value shown is the file's own.

#include "velloran/game_file.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "velloran/console.hpp"
#include "velloran/runtime_error.hpp"
#include "velloran/state.hpp"

namespace {

int GameFile = -1;

[[noreturn]] void FileFailure() {
  RuntimeError(errno != 0 ? errno : EIO);
}

// True when some other descriptor has the file open. A write lease can only be taken while
// no other descriptor exists, so taking one and giving it back at once asks exactly that.
// Where leases are not available the lock alone decides.
bool HeldOpenElsewhere(int fd) {
#ifdef F_SETLEASE
  // An open elsewhere while the lease is held breaks it, and the kernel tells the holder with
  // SIGIO, whose default action would end the editor with the terminal in raw mode. A signal
  // that is ignored is discarded, so SIGIO is ignored while the lease is held.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction previous {};
  bool replaced = sigaction(SIGIO, &ignore, &previous) == 0;
  bool held = false;
  if (fcntl(fd, F_SETLEASE, F_WRLCK) == 0)
    fcntl(fd, F_SETLEASE, F_UNLCK);
  else
    held = errno == EAGAIN || errno == EBUSY;
  if (replaced) sigaction(SIGIO, &previous, nullptr);
  return held;
#elif defined(__linux__)
#error "the open-elsewhere probe needs F_SETLEASE (_GNU_SOURCE)"
#else
  (void)fd;
  return false;
#endif
}

// Opens an existing regular file, never creating or truncating it: for reading and writing
// with exclusive use, or for reading beside other readers.
int OpenFor(const char* name, PortFileAccess access) {
  bool edit = access == PortFileEdit;
  int fd = open(name, (edit ? O_RDWR : O_RDONLY) | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  bool usable = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                flock(fd, (edit ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0 &&
                (!edit || !HeldOpenElsewhere(fd));
  if (!usable) {
    close(fd);
    return -1;
  }
  return fd;
}

void IgnoreFileSizeSignal() {
  // A write at or past a file size limit ("ulimit -f") also raises SIGXFSZ, whose default
  // action would end the editor with the terminal in raw mode. Ignored, it leaves the
  // failed write with EFBIG, which ends the run as any failed write does.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, nullptr);
}

// The signal handlers of the terminal driver do not restart interrupted calls, so where a
// file system lets a signal interrupt its calls (a window change, a stop and continue) a call
// on the game file can fail with EINTR. That is no failure of the file: the call is made
// again, so that a value is never left half written.
bool Interrupted(ssize_t result) {
  return result < 0 && errno == EINTR;
}

void PutLineEnd() {
  PutChar(13);
  PutChar(10);
}

}  // namespace

PortOpenStatus OpenGameFileFor(const char* name, PortFileAccess access) {
  errno = 0;
  GameFile = OpenFor(name, access);
  if (GameFile < 0) {
    if (errno == ENOENT || errno == 0) return PortOpenMissing;
    if (errno == EACCES || errno == EPERM || errno == EROFS) return PortOpenDenied;
    if (errno == EWOULDBLOCK || errno == EAGAIN || errno == EBUSY) return PortOpenInUse;
    return PortOpenFailed;
  }
  IgnoreFileSizeSignal();
  return PortOpenDone;
}

bool OpenGameFile(const char* name) {
  if (OpenGameFileFor(name, PortFileEdit) == PortOpenDone) return true;
  PutLineEnd();
  PutText("Error opening ");
  PutChar('"');
  PutText(name);
  PutChar('"');
  PutLineEnd();
  return false;
}

void CloseGameFile() {
  int fd = GameFile;
  GameFile = -1;
  int synced;
  do {
    synced = fsync(fd);
  } while (Interrupted(synced));
  if (synced != 0) FileFailure();
  // An interrupted close has given the descriptor back all the same; it is not repeated.
  if (close(fd) != 0 && errno != EINTR) FileFailure();
}

unsigned char ReadByte(int32_t position) {
  unsigned char b = 0;
  ssize_t n;
  do {
    errno = 0;
    n = pread(GameFile, &b, 1, position);
  } while (Interrupted(n));
  if (n < 0) FileFailure();
  return n == 1 ? b : 0;  // at or beyond the end nothing is transferred
}

void WriteByte(int32_t position, unsigned char value) {
  ssize_t n;
  do {
    errno = 0;
    n = pwrite(GameFile, &value, 1, position);
  } while (Interrupted(n));
  if (n != 1) FileFailure();
}

void WriteBytes(int32_t position, const unsigned char* bytes, int count) {
  ssize_t n;
  do {
    errno = 0;
    n = pwrite(GameFile, bytes, static_cast<size_t>(count), position);
  } while (Interrupted(n));
  if (n != count) FileFailure();
}

void ReadRefBytes(int32_t position) {
  for (int i = 0; i < 4; ++i) RefBytes[i] = ReadByte(position + 3 - i);
}

void WriteRefBytes(int32_t position) {
  for (int i = 0; i < 4; ++i) WriteByte(position + 3 - i, RefBytes[i]);
}

int64_t GameFileSize() {
  struct stat st;
  if (fstat(GameFile, &st) != 0) FileFailure();
  return st.st_size;
}

void SyncGameFile() {
  int synced;
  do {
    synced = fdatasync(GameFile);
  } while (Interrupted(synced));
  if (synced != 0) FileFailure();
}
