// The game file: the open and its refusals, exclusive use between processes, byte access and
// the byte order of 4-byte values, and the end of the run when an operation on the open file
// fails.

#include "velloran/game_file.hpp"

#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "synthetic_game.hpp"
#include "test_support.hpp"
#include "velloran/app.hpp"
#include "velloran/console.hpp"
#include "velloran/state.hpp"
#include "velloran/table_model.hpp"
#include "velloran/tables.hpp"

namespace {

// The byte at position, the size and a one-byte write, each expected to succeed.
unsigned char ByteAt(int32_t position) {
  unsigned char b = 0xEE;
  EXPECT_FALSE(Failed(ReadBytes(position, &b, 1))) << "position " << position;
  return b;
}
int64_t SizeNow() {
  int64_t size = -1;
  EXPECT_FALSE(Failed(GameFileSize(&size)));
  return size;
}
void PutByte(int32_t position, unsigned char value) {
  EXPECT_FALSE(Failed(WriteBytes(position, &value, 1))) << "position " << position;
}
// The four bytes at position, most significant first, as a reference is shown.
std::vector<unsigned char> RefAt(int32_t position) {
  unsigned char stored[4];
  unsigned char ref[4];
  EXPECT_FALSE(Failed(ReadBytes(position, stored, 4)));
  FlipRefByteOrder(stored, ref);
  return {ref, ref + 4};
}
void PutRef(int32_t position, const unsigned char* ref) {
  unsigned char stored[4];
  FlipRefByteOrder(ref, stored);
  EXPECT_FALSE(Failed(WriteBytes(position, stored, 4)));
}

constexpr const char* OpenMessage = "Error opening \"DUNE2.EXE\"";
// Processes, descriptors, modes and owners: the tests that use them run on POSIX systems;
// the Windows build has its own tests of the share mode that stands in for them.
#ifndef _WIN32
constexpr uid_t Nobody = 65534;

// Writes all of text on fd.
void WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

std::string ReadAll(int fd) {
  std::string text;
  char buffer[256];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  return text;
}

// Runs body in a forked child and returns what it returned, or a description of how the child
// ended when it did not end normally.
std::string InChild(const std::function<std::string()>& body) {
  int out[2];
  if (pipe(out) != 0) return "pipe failed";
  pid_t pid = fork();
  if (pid == 0) {
    close(out[0]);
    WriteAll(out[1], body());
    _exit(0);
  }
  close(out[1]);
  std::string text = ReadAll(out[0]);
  close(out[0]);
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return "fork failed";
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return "child ended with status " + std::to_string(status);
  return text;
}

// What the program's open of the game file does on a fresh grid: "opened" (the file closed
// again at once), or the text of row 2, where the message line of a failed open lands.
std::string TryOpen() {
  ConsoleStartScripted(nullptr, 0);
  if (OpenGameFile("DUNE2.EXE")) {
    CloseGameFile();
    return "opened";
  }
  ShowOpenFailure("DUNE2.EXE");
  return ScreenText(2, 1, static_cast<int>(std::strlen(OpenMessage)));
}

// Drops a child to the unprivileged user, so that file permissions apply to it.
bool DropToNobody() {
  if (geteuid() != 0) return true;  // permissions already apply
  return setgroups(0, nullptr) == 0 && setgid(Nobody) == 0 && setuid(Nobody) == 0;
}

// A child process that keeps the file open with a plain descriptor until released.
struct Holder {
  pid_t pid = -1;
  int release = -1;  // closing this lets the child end
};

Holder HoldOpen(const std::string& path, int flags) {
  int ready[2];
  int release[2];
  Holder holder;
  if (pipe(ready) != 0) return holder;
  if (pipe(release) != 0) return holder;
  holder.pid = fork();
  if (holder.pid == 0) {
    close(ready[0]);
    close(release[1]);
    int fd = open(path.c_str(), flags);
    char state = fd >= 0 ? 'y' : 'n';
    ssize_t ignored = write(ready[1], &state, 1);
    (void)ignored;
    char c;
    while (read(release[0], &c, 1) > 0) {
    }
    _exit(0);
  }
  close(ready[1]);
  close(release[0]);
  holder.release = release[1];
  char state = 'n';
  if (read(ready[0], &state, 1) != 1 || state != 'y') holder.pid = -1;
  close(ready[0]);
  return holder;
}

void Release(Holder& holder) {
  close(holder.release);
  int status = 0;
  if (holder.pid > 0) waitpid(holder.pid, &status, 0);
  holder.pid = -1;
}

#endif  // _WIN32

using GameFileAccessTest = GameFileTest;

TEST(GameFileOpenTest, MissingFileGivesMessageAtCursorAndCreatesNothing) {
  struct Case {
    int column, row;  // cursor before the open
    int messageRow;   // row of the message line afterwards
    int endRow;       // cursor row afterwards, always column 1
    char rest;        // the cells right of the message
  };
  const Case cases[] = {
      {1, 1, 2, 3, '?'},
      {10, 5, 6, 7, '?'},
      // On row 25 each line end scrolls: the message is written on a new blank row, which
      // the second line end moves up to row 24.
      {40, 25, 24, 25, ' '},
  };
  TempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE("cursor at " + std::to_string(c.column) + "," + std::to_string(c.row));
    ConsoleStartScripted(nullptr, 0);
    PutCursor(c.column, c.row);
    EXPECT_FALSE(OpenGameFile("DUNE2.EXE"));
    EXPECT_EQ(ScreenText(c.row), std::string(80, '?')) << "the game file layer writes nothing";
    ShowOpenFailure("DUNE2.EXE");
    std::string line = OpenMessage;
    EXPECT_EQ(ScreenText(c.messageRow), line + std::string(80 - line.size(), c.rest));
    EXPECT_EQ(ScreenText(c.messageRow - 1), std::string(80, '?')) << "the row above is untouched";
    EXPECT_EQ(ConsoleCursorColumn(), 1);
    EXPECT_EQ(ConsoleCursorRow(), c.endRow);
    if (c.endRow == 25) {
      EXPECT_EQ(ScreenText(25), std::string(80, ' '));
    }
  }
  EXPECT_FALSE(std::filesystem::exists(folder.File("DUNE2.EXE")));
  EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

TEST(GameFileOpenTest, MessageCarriesTheNameGiven) {
  TempFolder folder;
  ConsoleStartScripted(nullptr, 0);
  EXPECT_FALSE(OpenGameFile("OTHER.EXE"));
  ShowOpenFailure("OTHER.EXE");
  EXPECT_EQ(ScreenText(2, 1, 26), "Error opening \"OTHER.EXE\"?");
}

#ifndef _WIN32
TEST(GameFileOpenTest, RefusesWhatIsNotARegularFile) {
  TempFolder folder;
  ASSERT_EQ(mkdir("DUNE2.EXE", 0755), 0);
  // In a child, so that a wrongly accepted file cannot end this process at its close.
  EXPECT_EQ(InChild(TryOpen), OpenMessage) << "a directory";
  ASSERT_EQ(rmdir("DUNE2.EXE"), 0);

  ASSERT_EQ(mkfifo("DUNE2.EXE", 0644), 0);
  EXPECT_EQ(InChild(TryOpen), OpenMessage) << "a named pipe";
  struct stat st;
  ASSERT_EQ(stat("DUNE2.EXE", &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ASSERT_EQ(unlink("DUNE2.EXE"), 0);

  // A dangling link is refused, and the open does not create the file it names.
  ASSERT_EQ(symlink("MISSING.EXE", "DUNE2.EXE"), 0);
  EXPECT_EQ(InChild(TryOpen), OpenMessage) << "a dangling symbolic link";
  EXPECT_FALSE(std::filesystem::exists(folder.File("MISSING.EXE")));
}

#endif  // _WIN32

TEST(GameFileOpenTest, AcceptsAnEmptyFileAndReadsZeroFromIt) {
  TempFolder folder;
  ASSERT_TRUE(WriteFileBytes(folder.File("DUNE2.EXE"), {}));
  ConsoleStartScripted(nullptr, 0);
  ASSERT_TRUE(OpenGameFile("DUNE2.EXE"));
  EXPECT_EQ(ConsoleCell(1, 1), UnknownCell) << "a successful open writes nothing";
  EXPECT_EQ(ConsoleCursorRow(), 1);
  EXPECT_EQ(SizeNow(), 0);
  EXPECT_EQ(ByteAt(0), 0);
  CloseGameFile();
  EXPECT_EQ(std::filesystem::file_size(folder.File("DUNE2.EXE")), 0u);
}

#ifndef _WIN32
// Mode and owner of the file, and what the open in an unprivileged child gives.
TEST_F(GameFileAccessTest, PermissionsDecideForAnUnprivilegedUser) {
  struct Case {
    const char* name;
    mode_t mode;
    bool ownedByChild;
    const char* result;
  };
  const Case cases[] = {
      {"writable by its owner", 0644, true, "opened"},
      {"read-only", 0444, true, OpenMessage},
      {"no rights at all", 0000, true, OpenMessage},
      {"another user's file", 0644, false, OpenMessage},
  };
  bool root = geteuid() == 0;
  ASSERT_EQ(chmod(folder_.Path().c_str(), 0711), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.ownedByChild && !root) {
      std::printf("[ NOT RUN  ] %s: needs a second user, so root\n", c.name);
      continue;
    }
    if (root) {
      ASSERT_EQ(chown(GamePath().c_str(), c.ownedByChild ? Nobody : 0, 0), 0);
    }
    ASSERT_EQ(chmod(GamePath().c_str(), c.mode), 0);
    EXPECT_EQ(InChild([] { return DropToNobody() ? TryOpen() : "could not drop rights"; }),
              c.result);
    ASSERT_EQ(chmod(GamePath().c_str(), 0644), 0);
    EXPECT_EQ(GameBytes(), image_);
  }
}

TEST_F(GameFileAccessTest, SecondOpenerIsRefusedWhileTheFileIsHeld) {
  ConsoleStartScripted(nullptr, 0);
  ASSERT_TRUE(OpenGameFile("DUNE2.EXE"));
  EXPECT_EQ(InChild(TryOpen), OpenMessage);
  CloseGameFile();
  EXPECT_EQ(InChild(TryOpen), "opened") << "closing gives the file free";
  EXPECT_EQ(GameBytes(), image_);
}

// A user who may write the file but does not own it cannot take a lease, so there the lock
// alone keeps a second editor out.
TEST_F(GameFileAccessTest, LockKeepsOutASecondOpenerThatCannotTakeALease) {
  if (geteuid() != 0) GTEST_SKIP() << "needs a second user";
  ASSERT_EQ(chmod(folder_.Path().c_str(), 0711), 0);
  ASSERT_EQ(chmod(GamePath().c_str(), 0666), 0);
  auto openAsNobody = [] { return DropToNobody() ? TryOpen() : "could not drop rights"; };
  ASSERT_EQ(InChild(openAsNobody), "opened");
  ConsoleStartScripted(nullptr, 0);
  ASSERT_TRUE(OpenGameFile("DUNE2.EXE"));
  EXPECT_EQ(InChild(openAsNobody), OpenMessage);
  CloseGameFile();
  EXPECT_EQ(InChild(openAsNobody), "opened");
  EXPECT_EQ(GameBytes(), image_);
}

TEST_F(GameFileAccessTest, FileHeldOpenByAnotherProcessIsRefused) {
  if (!LeasesWork(folder_.Path()))
    GTEST_SKIP() << "this file system grants no write leases, so a plain open elsewhere "
                    "cannot be seen";
  for (int flags : {O_RDONLY, O_RDWR}) {
    SCOPED_TRACE(flags == O_RDONLY ? "read-only descriptor" : "read-write descriptor");
    Holder holder = HoldOpen(GamePath(), flags);
    ASSERT_GT(holder.pid, 0);
    EXPECT_EQ(TryOpen(), OpenMessage);
    Release(holder);
    EXPECT_EQ(TryOpen(), "opened") << "once the other process has let go";
  }
  EXPECT_EQ(GameBytes(), image_);
}

#endif  // _WIN32

TEST_F(GameFileAccessTest, RefBytesReverseTheByteOrder) {
  constexpr int32_t p = 200000;
  image_[p] = 0x00;
  image_[p + 1] = 0x85;
  image_[p + 2] = 0xEC;
  image_[p + 3] = 0x32;
  WriteGame(image_);
  ConsoleStartScripted(nullptr, 0);
  ASSERT_TRUE(OpenGameFile("DUNE2.EXE"));

  const std::vector<unsigned char> shown = RefAt(p);
  EXPECT_EQ(shown, (std::vector<unsigned char>{0x32, 0xEC, 0x85, 0x00}));
  PutRef(p, shown.data());
  if (HeldFileIsOpenToOthers) {
    EXPECT_EQ(GameBytes(), image_) << "writing back what was read changes nothing";
  }

  const unsigned char value[4] = {0x12, 0x34, 0x56, 0x78};
  PutRef(p, value);
  // The bytes are in the file before it is closed: nothing is held back.
  std::vector<unsigned char> expected = image_;
  expected[p] = 0x78;
  expected[p + 1] = 0x56;
  expected[p + 2] = 0x34;
  expected[p + 3] = 0x12;
  if (HeldFileIsOpenToOthers) {
    EXPECT_EQ(GameBytes(), expected);
  }
  EXPECT_EQ(RefAt(p), (std::vector<unsigned char>{0x12, 0x34, 0x56, 0x78}));
  CloseGameFile();
  EXPECT_EQ(GameBytes(), expected);
}

TEST_F(GameFileAccessTest, ByteReadsAndWritesAtAbsolutePositions) {
  ConsoleStartScripted(nullptr, 0);
  ASSERT_TRUE(OpenGameFile("DUNE2.EXE"));
  EXPECT_EQ(SizeNow(), SyntheticFileSize);
  for (int32_t p : {0, 1, UnitTableBase, SyntheticFileSize - 1})
    EXPECT_EQ(ByteAt(p), image_[static_cast<size_t>(p)]) << "position " << p;

  PutByte(195761, static_cast<unsigned char>(image_[195761] ^ 0xFF));
  EXPECT_EQ(ByteAt(195761), image_[195761] ^ 0xFF);
  PutByte(0, 0xAB);
  EXPECT_EQ(ByteAt(0), 0xAB);
  std::vector<unsigned char> expected = image_;
  expected[195761] ^= 0xFF;
  expected[0] = 0xAB;
  if (HeldFileIsOpenToOthers) {
    EXPECT_EQ(GameBytes(), expected);
  }
  EXPECT_EQ(SizeNow(), SyntheticFileSize);
  CloseGameFile();
  EXPECT_EQ(GameBytes(), expected);
}

TEST_F(GameFileAccessTest, ReadingAtOrBeyondTheEndGivesZero) {
  ConsoleStartScripted(nullptr, 0);
  ASSERT_TRUE(OpenGameFile("DUNE2.EXE"));
  for (int32_t p : {SyntheticFileSize, SyntheticFileSize + 1, 1 << 30, INT32_MAX})
    EXPECT_EQ(ByteAt(p), 0) << "position " << p;
  EXPECT_EQ(RefAt(SyntheticFileSize - 2),
            (std::vector<unsigned char>{0, 0, image_[SyntheticFileSize - 1],
                                        image_[SyntheticFileSize - 2]}));
  EXPECT_EQ(SizeNow(), SyntheticFileSize) << "reading never grows the file";
  CloseGameFile();
}

#ifndef _WIN32
TEST_F(GameFileAccessTest, SessionOfReadsLeavesTheFileAsItWas) {
  struct stat before;
  ASSERT_EQ(stat(GamePath().c_str(), &before), 0);
  ConsoleStartScripted(nullptr, 0);
  ASSERT_TRUE(OpenGameFile("DUNE2.EXE"));
  for (int32_t p = 0; p < SyntheticFileSize + 100; p += 997) ByteAt(p);
  for (int32_t p = UnitTableBase; p < UnitTableBase + 27 * SyntheticRecordSize; p += 4) RefAt(p);
  SizeNow();
  CloseGameFile();
  struct stat after;
  ASSERT_EQ(stat(GamePath().c_str(), &after), 0);
  EXPECT_EQ(GameBytes(), image_);
  EXPECT_EQ(after.st_size, before.st_size);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

// The descriptor the process has open on path, or -1.
int DescriptorOf(const std::string& path) {
  std::error_code error;
  std::filesystem::path target = std::filesystem::canonical(path, error);
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    std::error_code ignored;
    if (std::filesystem::read_symlink(entry.path(), ignored) == target)
      return std::stoi(entry.path().filename().string());
  }
  return -1;
}

// Puts another open file in place of the game file's descriptor, so that the next operation
// on it fails with a known error.
void SwapDescriptor(const std::string& gamePath, int replacement) {
  int fd = DescriptorOf(gamePath);
  if (fd >= 0) dup2(replacement, fd);
}

std::string RuntimeErrorText(int code) {
  return "Runtime error " + std::to_string(code) + ": " + std::strerror(code) + "\n";
}

using GameFileDeathTest = GameFileTest;

// Where nothing was written, a file system that cannot sync (EINVAL) or is read-only (EROFS)
// loses nothing, and the close is no failure.
TEST_F(GameFileDeathTest, CloseWithoutWritesOnAFileThatCannotSyncIsNoFailure) {
  const std::string path = GamePath();
  EXPECT_EXIT(
      {
        ConsoleStartScripted(nullptr, 0);
        if (!OpenGameFile("DUNE2.EXE")) _exit(200);
        ByteAt(0);
        int fds[2];
        if (pipe(fds) != 0) _exit(202);
        SwapDescriptor(path, fds[0]);
        if (Failed(CloseGameFile())) _exit(202);
        _exit(201);
      },
      ::testing::ExitedWithCode(201), "^$");
  EXPECT_EQ(GameBytes(), image_);
}

// Every operation on the open file hands its failure back with the system's number, and the
// editor's shell ends the run with it.
TEST_F(GameFileDeathTest, FailureOnTheOpenFileEndsTheRunWithItsErrorNumber) {
  struct Case {
    const char* name;
    int error;
    GameErrorKind kind;
    std::function<int()> replacement;
    std::function<GameError()> operation;
  };
  const std::string path = GamePath();
  static const unsigned char one = 1;
  static unsigned char buffer[4];
  const Case cases[] = {
      {"read", EISDIR, GameFileReadFailed, [] { return open(".", O_RDONLY | O_DIRECTORY); },
       [] { return ReadBytes(0, buffer, 1); }},
      {"write", EBADF, GameFileWriteFailed, [path] { return open(path.c_str(), O_RDONLY); },
       [] { return WriteBytes(0, &one, 1); }},
      {"write of a 4-byte value", EBADF, GameFileWriteFailed,
       [path] { return open(path.c_str(), O_RDONLY); }, [] { return WriteBytes(0, buffer, 4); }},
      // A file system that cannot sync fails the close once the run has written: the byte
      // written back unchanged counts as a write.
      {"close after a write", EINVAL, GameFileCloseFailed,
       [] {
         PutByte(0, ByteAt(0));
         int fds[2];
         return pipe(fds) == 0 ? fds[0] : -1;
       },
       [] { return CloseGameFile(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          ConsoleStartScripted(nullptr, 0);
          if (!OpenGameFile("DUNE2.EXE")) _exit(200);
          SwapDescriptor(path, c.replacement());
          GameError error = c.operation();
          if (error.Kind != c.kind) _exit(202);
          HaltOnGameError(error);
          _exit(201);
        },
        ::testing::ExitedWithCode(c.error), RuntimeErrorText(c.error));
  }
  EXPECT_EQ(GameBytes(), image_);
}

#endif  // _WIN32

}  // namespace
