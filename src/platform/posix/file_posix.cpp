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
#include "velloran/text.hpp"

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
  if (error == EACCES || error == EPERM) return PortOpenDenied;
  if (error == EROFS) return PortOpenReadOnly;
  if (error == EWOULDBLOCK || error == EAGAIN || error == EBUSY || error == ETXTBSY)
    return PortOpenInUse;
  return PortOpenFailed;
}

// What lies at a name that is no regular file.
PortOpenStatus KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return PortOpenFolder;
  if (S_ISFIFO(mode)) return PortOpenFifo;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return PortOpenDevice;
  if (S_ISSOCK(mode)) return PortOpenSocket;
  return PortOpenNotRegular;
}

// Why an open failed. A socket cannot be opened at all (ENXIO), so what lies at the name
// is asked for where the open's error does not tell.
PortOpenStatus OpenFailureOf(const char* name, int error) {
  struct stat st;
  if ((error == ENXIO || error == EOPNOTSUPP) && stat(name, &st) == 0 && !S_ISREG(st.st_mode))
    return KindOf(st.st_mode);
  return OpenFailure(error);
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
  if (fd < 0) return OpenFailureOf(name, errno);
  struct stat st;
  PortOpenStatus status = PortOpenDone;
  if (fstat(fd, &st) != 0)
    status = OpenFailure(errno);
  else if (!S_ISREG(st.st_mode))
    status = KindOf(st.st_mode);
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

int PortFileNames(int64_t* names) {
  struct stat st;
  if (fstat(GameFd, &st) != 0) return LastError();
  *names = static_cast<int64_t>(st.st_nlink);
  return 0;
}

int PortFileNamedByLink(bool* link) {
  struct stat named;
  if (lstat(GameName, &named) != 0) return LastError();
  *link = S_ISLNK(named.st_mode);
  return 0;
}

int PortFileTruncate(int64_t size) {
  int result;
  do {
    errno = 0;
    result = ftruncate(GameFd, static_cast<off_t>(size));
  } while (Interrupted(result));
  return result != 0 ? LastError() : 0;
}

namespace {

int SideFd = -1;

// A side file's folder, opened, and its last part: the calls on the side file go relative to
// the folder, so that a name longer than the path limit works as long as its folder's does.
struct Beside {
  int Folder = -1;
  const char* Last = nullptr;
};

int OpenBeside(const char* name, Beside* beside) {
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
  beside->Last = slash == nullptr ? name : slash + 1;
  int fd;
  do {
    fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (Interrupted(fd));
  if (fd < 0) return LastError();
  beside->Folder = fd;
  return 0;
}

PortSideKind KindOf(const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return PortSideLink;
  if (S_ISDIR(st.st_mode)) return PortSideFolder;
  if (!S_ISREG(st.st_mode)) return PortSideSpecial;
  if (st.st_nlink != 1) return PortSideManyNames;
  struct stat game;
  bool gameOwner = GameFd >= 0 && fstat(GameFd, &game) == 0 && game.st_uid == st.st_uid;
  if (!gameOwner && st.st_uid != geteuid()) return PortSideOtherOwner;
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return PortSideOthersWrite;
  return PortSideTrusted;
}

int ReadWhole(int fd, unsigned char* bytes, int capacity, int* got) {
  while (*got <= capacity) {
    // One byte more than the capacity tells a larger file.
    unsigned char extra;
    unsigned char* into = *got < capacity ? bytes + *got : &extra;
    size_t room = *got < capacity ? static_cast<size_t>(capacity - *got) : 1;
    errno = 0;
    ssize_t n = read(fd, into, room);
    if (Interrupted(n)) continue;
    if (n < 0) return LastError();
    if (n == 0) break;
    *got += static_cast<int>(n);
  }
  return 0;
}

// Looks at the name's entry itself, then opens it only when it is a trusted regular file,
// without following a link, and checks that the open file is the one looked at.
int ReadTrusted(const Beside& beside, unsigned char* bytes, int capacity, int* got,
                PortSideFacts* facts) {
  struct stat entry;
  if (fstatat(beside.Folder, beside.Last, &entry, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? 0 : LastError();
  facts->Kind = KindOf(entry);
  facts->OwnedByUser = entry.st_uid == geteuid();
  if (facts->Kind != PortSideTrusted) return 0;
  int fd;
  do {
    fd = openat(beside.Folder, beside.Last,
                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (Interrupted(fd));
  if (fd < 0) {
    if (errno == ENOENT) facts->Kind = PortSideAbsent;
    if (errno == ELOOP) facts->Kind = PortSideLink;
    return errno == ENOENT || errno == ELOOP ? 0 : LastError();
  }
  struct stat opened;
  int error = fstat(fd, &opened) != 0 ? LastError() : 0;
  if (error == 0 && !SameFile(opened, entry)) {
    // Replaced between the look and the open: judged again as it is now.
    facts->Kind = KindOf(opened);
    facts->OwnedByUser = opened.st_uid == geteuid();
  }
  if (error == 0 && facts->Kind == PortSideTrusted) error = ReadWhole(fd, bytes, capacity, got);
  close(fd);
  return error;
}

}  // namespace

int PortSideFileCreate(const char* name) {
  Beside beside;
  if (int error = OpenBeside(name, &beside)) return error;
  int fd;
  do {
    fd = openat(beside.Folder, beside.Last,
                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
  } while (Interrupted(fd));
  int error = fd < 0 ? LastError() : 0;
  close(beside.Folder);
  if (error != 0) return error;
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

int PortSideFileRead(const char* name, unsigned char* bytes, int capacity, int* got,
                     PortSideFacts* facts) {
  *got = 0;
  *facts = PortSideFacts{};
  Beside beside;
  if (int error = OpenBeside(name, &beside)) return error == ENOENT ? 0 : error;
  int error = ReadTrusted(beside, bytes, capacity, got, facts);
  close(beside.Folder);
  return error;
}

int PortSideFileRemove(const char* name) {
  Beside beside;
  if (int error = OpenBeside(name, &beside)) return error == ENOENT ? 0 : error;
  int error = unlinkat(beside.Folder, beside.Last, 0) == 0 || errno == ENOENT ? 0 : LastError();
  close(beside.Folder);
  return error;
}

int PortSideFileCreatable(const char* name) {
  Beside beside;
  if (int error = OpenBeside(name, &beside)) return error;
  int error = faccessat(beside.Folder, ".", W_OK | X_OK, AT_EACCESS) == 0 ? 0 : LastError();
  close(beside.Folder);
  return error;
}

int PortSyncFolderOf(const char* name) {
  Beside beside;
  if (int error = OpenBeside(name, &beside)) return error;
  int error = SyncDescriptor(beside.Folder, true);
  close(beside.Folder);
  // A file system that cannot sync a folder keeps its entries as it keeps them.
  return error == EINVAL || error == EROFS ? 0 : error;
}

int PortFolderFind(const char* name, bool* exact, void (*found)(const char* match, void* context),
                   void* context) {
  *exact = false;
  // Whatever has the exact name, a dangling link included, is it; so is a name that cannot be
  // looked at, whose open then tells why.
  struct stat status;
  if (lstat(name, &status) == 0 || (errno != ENOENT && errno != ENOTDIR)) {
    *exact = true;
    return 0;
  }
  DIR* folder = opendir(".");
  if (folder == nullptr) return errno;
  size_t length = std::strlen(name);
  int error = 0;
  for (;;) {
    errno = 0;
    struct dirent* entry = readdir(folder);
    if (entry == nullptr) {
      error = errno;
      break;
    }
    if (std::strcmp(entry->d_name, name) == 0) {
      *exact = true;
      break;
    }
    if (std::strlen(entry->d_name) == length &&
        SameIgnoringCase(entry->d_name, name, static_cast<int>(length)))
      found(entry->d_name, context);
  }
  closedir(folder);
  return error;
}

namespace {

int InputFd = -1;

}  // namespace

int PortInputOpen(const char* name, int64_t* size) {
  *size = -1;
  int fd;
  do {
    errno = 0;
    // Blocking, so that a pipe by name waits for its writer as any reader would.
    fd = open(name, O_RDONLY | O_NOCTTY | O_CLOEXEC);
  } while (Interrupted(fd));
  if (fd < 0) return LastError();
  struct stat st;
  int error = fstat(fd, &st) != 0 ? LastError() : S_ISDIR(st.st_mode) ? EISDIR : 0;
  if (error != 0) {
    close(fd);
    return error;
  }
  if (S_ISREG(st.st_mode)) *size = static_cast<int64_t>(st.st_size);
  InputFd = fd;
  return 0;
}

int PortInputRead(unsigned char* bytes, int count, int* got) {
  *got = 0;
  ssize_t n;
  do {
    errno = 0;
    n = read(InputFd, bytes, static_cast<size_t>(count));
  } while (Interrupted(n));
  if (n < 0) return LastError();
  *got = static_cast<int>(n);
  return 0;
}

void PortInputClose() {
  if (InputFd >= 0) close(InputFd);
  InputFd = -1;
}
