// The game file on POSIX: one descriptor, an flock for exclusive use among programs that
// honour it, a look for other holders at the open, positioned reads and writes.

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#ifdef __linux__
#include <sys/sysmacros.h>
#endif
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "velloran/port/file_port.hpp"

namespace {

int GameFd = -1;
char GameName[4096];

// A failed call's error code; never 0, so that a failure is never taken for success.
int LastError() {
  return errno != 0 ? errno : EIO;
}

// The signal handlers of the terminal driver do not restart interrupted calls, so where a
// file system lets a signal interrupt its calls (a window change, a stop and continue) a call
// on the game file can fail with EINTR. That is no failure of the file: the call is made
// again, so that a value is never left half written.
bool Interrupted(long result) {
  return result < 0 && errno == EINTR;
}

// Forces a descriptor's data (and with metadata, its size and times too) to the disk, made
// again when a signal interrupts it. Returns 0 or the error code.
int SyncDescriptor(int fd, bool metadata) {
  int synced;
  do {
    errno = 0;
    synced = metadata ? fsync(fd) : fdatasync(fd);
  } while (Interrupted(synced));
  return synced != 0 ? LastError() : 0;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the descriptor entry names the file described by target.
bool EntryIsFile(const char* process, const char* entry, const struct stat& target) {
  char link[600];
  std::snprintf(link, sizeof link, "/proc/%s/fd/%s", process, entry);
  struct stat st;
  return stat(link, &st) == 0 && SameFile(st, target);
}

bool IsNumber(const char* text) {
  if (*text == '\0') return false;
  for (; *text != '\0'; ++text)
    if (*text < '0' || *text > '9') return false;
  return true;
}

// Whether the process maps the file: a mapping outlives the descriptor it was made from, and
// writes through a shared one land in the file. Each line of /proc/PID/maps names the mapped
// file by device (major:minor, in hex) and inode, as fuser reads them.
bool ProcessMaps(const char* process, const struct stat& target) {
#ifdef __linux__
  char path[300];
  std::snprintf(path, sizeof path, "/proc/%s/maps", process);
  FILE* maps = std::fopen(path, "re");
  if (maps == nullptr) return false;  // gone, or not ours to inspect
  bool mapped = false;
  bool lineStart = true;
  char line[512];
  while (!mapped && std::fgets(line, sizeof line, maps) != nullptr) {
    // A long path runs over several reads; only the start of a line holds the fields.
    bool start = lineStart;
    lineStart = std::strchr(line, '\n') != nullptr;
    if (!start) continue;
    unsigned int major = 0;
    unsigned int minor = 0;
    unsigned long long inode = 0;
    if (std::sscanf(line, "%*s %*s %*s %x:%x %llu", &major, &minor, &inode) != 3) continue;
    mapped = inode != 0 && inode == static_cast<unsigned long long>(target.st_ino) &&
             makedev(major, minor) == target.st_dev;
  }
  std::fclose(maps);
  return mapped;
#else
  (void)process;
  (void)target;
  return false;
#endif
}

bool ProcessHolds(const char* process, const struct stat& target) {
  if (ProcessMaps(process, target)) return true;
  char folder[300];
  std::snprintf(folder, sizeof folder, "/proc/%s/fd", process);
  DIR* fds = opendir(folder);
  if (fds == nullptr) return false;  // gone, or not ours to inspect
  bool holds = false;
  while (struct dirent* entry = readdir(fds)) {
    if (IsNumber(entry->d_name) && EntryIsFile(process, entry->d_name, target)) {
      holds = true;
      break;
    }
  }
  closedir(fds);
  return holds;
}

// True when another process that this user may inspect has the file open or mapped: the
// descriptor links under /proc of every process are followed to their files, and its memory
// maps are read. Processes of other users stay hidden from an ordinary user, and a system
// without /proc shows none.
bool OtherProcessHolds(int fd) {
  struct stat target;
  if (fstat(fd, &target) != 0) return false;
  DIR* processes = opendir("/proc");
  if (processes == nullptr) return false;
  char self[32];
  std::snprintf(self, sizeof self, "%ld", static_cast<long>(getpid()));
  bool held = false;
  while (struct dirent* entry = readdir(processes)) {
    if (!IsNumber(entry->d_name) || std::strcmp(entry->d_name, self) == 0) continue;
    if (ProcessHolds(entry->d_name, target)) {
      held = true;
      break;
    }
  }
  closedir(processes);
  return held;
}

// True when some other descriptor has the file open. A write lease can only be taken while
// no other descriptor exists, so taking one and giving it back at once asks exactly that.
// Only the file's owner (or a privileged user) may take a lease, and not every file system
// grants them; where the lease cannot be taken the processes are looked through instead.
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
  int answer = 0;
  if (fcntl(fd, F_SETLEASE, F_WRLCK) == 0)
    fcntl(fd, F_SETLEASE, F_UNLCK);
  else
    answer = errno;
  if (replaced) sigaction(SIGIO, &previous, nullptr);
  if (answer == EAGAIN || answer == EBUSY) return true;
  if (answer == 0) return false;
#elif defined(__linux__)
#error "the open-elsewhere probe needs F_SETLEASE (_GNU_SOURCE)"
#endif
  return OtherProcessHolds(fd);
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

PortOpenStatus OpenFailure(int error) {
  if (error == EISDIR) return PortOpenFolder;
  if (error == ENOENT || error == ENOTDIR || error == ELOOP) return PortOpenMissing;
  if (error == EACCES || error == EPERM || error == EROFS) return PortOpenDenied;
  if (error == EWOULDBLOCK || error == EAGAIN || error == EBUSY || error == ETXTBSY)
    return PortOpenInUse;
  return PortOpenFailed;
}

// Completes a write that the system cut short, or, where the rest fails, puts back the bytes
// the short write had changed (they lie below the point that failed, so that write can be
// made) and returns the failure: the file holds the old value or the new one, never a mix.
int CompleteOrUndo(int64_t position, const unsigned char* bytes, int count, int done,
                   const unsigned char* old, int oldCount) {
  while (done < count) {
    errno = 0;
    ssize_t n = pwrite(GameFd, bytes + done, static_cast<size_t>(count - done), position + done);
    if (Interrupted(n)) continue;
    if (n <= 0) {
      int error = n < 0 ? LastError() : EIO;
      int undo = done < oldCount ? done : oldCount;
      ssize_t back;
      do {
        back = pwrite(GameFd, old, static_cast<size_t>(undo), position);
      } while (Interrupted(back));
      return error;
    }
    done += static_cast<int>(n);
  }
  return 0;
}

}  // namespace

PortOpenStatus PortFileOpen(const char* name, PortFileAccess access) {
  bool edit = access == PortFileEdit;
  int fd;
  do {
    fd = open(name, (edit ? O_RDWR : O_RDONLY) | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  } while (Interrupted(fd));
  if (fd < 0) return OpenFailure(errno);
  struct stat st;
  PortOpenStatus status = PortOpenDone;
  if (fstat(fd, &st) != 0)
    status = OpenFailure(errno);
  else if (S_ISDIR(st.st_mode))
    status = PortOpenFolder;
  else if (!S_ISREG(st.st_mode))
    status = PortOpenNotRegular;
  else if (flock(fd, (edit ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0)
    status = OpenFailure(errno);
  else if (edit && HeldOpenElsewhere(fd))
    status = PortOpenInUse;
  if (status != PortOpenDone || std::strlen(name) >= sizeof GameName) {
    close(fd);
    return status != PortOpenDone ? status : PortOpenFailed;
  }
  std::strcpy(GameName, name);
  GameFd = fd;
  IgnoreFileSizeSignal();
  return PortOpenDone;
}

int PortFileRead(int64_t position, unsigned char* bytes, int count, int* got) {
  ssize_t n;
  do {
    errno = 0;
    n = pread(GameFd, bytes, static_cast<size_t>(count), static_cast<off_t>(position));
  } while (Interrupted(n));
  *got = n > 0 ? static_cast<int>(n) : 0;
  return n < 0 ? LastError() : 0;
}

int PortFileWrite(int64_t position, const unsigned char* bytes, int count) {
  // The bytes the write replaces, kept in case the system cuts the write short. A value is
  // at most four bytes; a longer write than this is refused.
  unsigned char old[64];
  if (count <= 0 || count > static_cast<int>(sizeof old)) return EINVAL;
  int got = 0;
  if (int error = PortFileRead(position, old, count, &got)) return error;
  ssize_t n;
  do {
    errno = 0;
    n = pwrite(GameFd, bytes, static_cast<size_t>(count), static_cast<off_t>(position));
  } while (Interrupted(n));
  if (n < 0) return LastError();
  if (n == count) return 0;
  return CompleteOrUndo(position, bytes, count, static_cast<int>(n), old, got);
}

int PortFileSize(int64_t* size) {
  struct stat st;
  if (fstat(GameFd, &st) != 0) return LastError();
  *size = static_cast<int64_t>(st.st_size);
  return 0;
}

int PortFileStillNamed(bool* same) {
  struct stat held;
  if (fstat(GameFd, &held) != 0) return LastError();
  struct stat named;
  if (stat(GameName, &named) != 0) {
    if (errno != ENOENT && errno != ENOTDIR && errno != ELOOP) return LastError();
    *same = false;  // deleted, renamed away, or the name leads nowhere now
    return 0;
  }
  *same = SameFile(held, named) && held.st_nlink > 0;
  return 0;
}

int PortFileSync() {
  return SyncDescriptor(GameFd, false);
}

int PortFileClose(bool wroteAnything) {
  int fd = GameFd;
  GameFd = -1;
  // A file system that cannot sync (EINVAL) or is mounted read-only (EROFS) holds nothing
  // unsynced when nothing was written.
  int error = SyncDescriptor(fd, true);
  if (!wroteAnything && (error == EINVAL || error == EROFS)) error = 0;
  if (error != 0) return error;
  // An interrupted close has given the descriptor back all the same; it is not repeated.
  errno = 0;
  if (close(fd) != 0 && errno != EINTR) return LastError();
  return 0;
}

int PortFileIdentity(uint64_t* volume, uint64_t* index) {
  struct stat st;
  if (fstat(GameFd, &st) != 0) return LastError();
  *volume = static_cast<uint64_t>(st.st_dev);
  *index = static_cast<uint64_t>(st.st_ino);
  return 0;
}

namespace {

int SideFd = -1;

}  // namespace

int PortSideFileCreate(const char* name) {
  int fd;
  do {
    fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0644);
  } while (Interrupted(fd));
  if (fd < 0) return LastError();
  SideFd = fd;
  return 0;
}

int PortSideFileWrite(const unsigned char* bytes, int count) {
  while (count > 0) {
    errno = 0;
    ssize_t n = write(SideFd, bytes, static_cast<size_t>(count));
    if (Interrupted(n)) continue;
    if (n <= 0) return n < 0 ? LastError() : EIO;
    bytes += n;
    count -= static_cast<int>(n);
  }
  return 0;
}

int PortSideFileSync() {
  return SyncDescriptor(SideFd, true);
}

int PortSideFileClose() {
  int fd = SideFd;
  SideFd = -1;
  errno = 0;
  if (fd >= 0 && close(fd) != 0 && errno != EINTR) return LastError();
  return 0;
}

int PortSideFileRead(const char* name, unsigned char* bytes, int capacity, int* got, bool* exists) {
  *got = 0;
  *exists = false;
  int fd;
  do {
    fd = open(name, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  } while (Interrupted(fd));
  if (fd < 0) return errno == ENOENT ? 0 : LastError();
  *exists = true;
  struct stat st;
  int error = 0;
  if (fstat(fd, &st) != 0)
    error = LastError();
  else if (!S_ISREG(st.st_mode))
    error = EINVAL;
  while (error == 0 && *got <= capacity) {
    // One byte more than the capacity tells a larger file.
    unsigned char extra;
    unsigned char* into = *got < capacity ? bytes + *got : &extra;
    size_t room = *got < capacity ? static_cast<size_t>(capacity - *got) : 1;
    errno = 0;
    ssize_t n = read(fd, into, room);
    if (Interrupted(n)) continue;
    if (n < 0) error = LastError();
    if (n <= 0) break;
    *got += static_cast<int>(n);
  }
  close(fd);
  return error;
}

int PortSideFileRemove(const char* name) {
  if (unlink(name) == 0 || errno == ENOENT) return 0;
  return LastError();
}

int PortSyncFolderOf(const char* name) {
  const char* slash = std::strrchr(name, '/');
  char folder[4096];
  if (slash == nullptr) {
    std::strcpy(folder, ".");
  } else {
    size_t length = slash == name ? 1 : static_cast<size_t>(slash - name);
    if (length >= sizeof folder) return ENAMETOOLONG;
    std::memcpy(folder, name, length);
    folder[length] = '\0';
  }
  int fd;
  do {
    fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (Interrupted(fd));
  if (fd < 0) return LastError();
  int error = SyncDescriptor(fd, true);
  close(fd);
  // A file system that cannot sync a folder keeps its entries as it keeps them.
  return error == EINVAL || error == EROFS ? 0 : error;
}
