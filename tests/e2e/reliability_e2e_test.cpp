// The built editor and its game file in a pseudo-terminal: failing calls on the open file end
// the run at once with the terminal given back and no further byte written; a value goes to the
// file in one write, so a kill never leaves half of it; "Saved." follows the sync; a file
// deleted or replaced under the editor is not written; a second editor, or any other holder of
// the file, keeps the editor out; files that are not fit are refused untouched; short files are
// shown and never grow.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "e2e_checks.hpp"
#include "pty_session.hpp"
#include "synthetic_game.hpp"
#include "test_support.hpp"

namespace {

constexpr const char* OpenMessage = "Error opening \"DUNE2.EXE\"";
constexpr int Nobody = 65534;
// Generous: the sanitizer build runs many sessions side by side.
constexpr int Patience = 15000;

// Keys: from the start screen (table pane) to the option pane's first option, the number
// entry of that option ("Short name ID", two bytes) and the hexadecimal entry of the second
// ("Name code ref.", four bytes).
const std::string ToOptions = "\x1b[D";
const std::string OpenValue = ToOptions + "\r";
const std::string OpenReference = ToOptions + "\x1b[B\r";

// Where the number entry's field starts.
constexpr int EntryColumn = 19;
constexpr int EntryRow = 12;

const int32_t ValueOffset = SyntheticOptionOffset(0, 0);
const int32_t ReferenceOffset = SyntheticOptionOffset(0, NameRefOption);

std::string RuntimeErrorLine(int code) {
  return "Runtime error " + std::to_string(code) + ": " + std::strerror(code) + "\n";
}

// The image with bytes put at offsets.
std::vector<unsigned char> With(std::vector<unsigned char> image,
                                const std::vector<std::pair<int32_t, unsigned char>>& bytes) {
  for (const auto& [offset, value] : bytes) image[static_cast<size_t>(offset)] = value;
  return image;
}

std::string GameIn(const std::string& folder) {
  return folder + "/DUNE2.EXE";
}

bool IsGameFileCall(char kind) {
  return std::strchr("RWSDC", kind) != nullptr;
}

// The bytes that the successful writes on the game file carried.
size_t BytesWritten(const std::vector<ShimEvent>& trace) {
  size_t bytes = 0;
  for (const ShimEvent& e : trace)
    if (e.Kind == 'W' && e.Value > 0) bytes += static_cast<size_t>(e.Value);
  return bytes;
}

// ---------------------------------------------------------------------------------------
// Failing calls on the open game file.

struct FailureCase {
  const char* Name;
  std::string Failure;  // for the shim: call:k:errno
  int Error;
  char Kind;         // the shim's letter for the failing call
  std::string Keys;  // typed once the start screen shows; none: the failure comes at the start
  // The bytes that reach the file.
  std::vector<std::pair<int32_t, unsigned char>> Written;
  int Saved;  // how often "Saved." is shown before the failure
};

void PrintTo(const FailureCase& c, std::ostream* os) {
  *os << c.Name;
}

// 4660 is 0x1234, stored low byte first. The typed reference 12 34 56 78 is stored as
// 78 56 34 12.
const std::vector<std::pair<int32_t, unsigned char>> ValueBytes = {{ValueOffset, 0x34},
                                                                   {ValueOffset + 1, 0x12}};
const std::vector<std::pair<int32_t, unsigned char>> ReferenceBytes = {{ReferenceOffset + 3, 0x12},
                                                                       {ReferenceOffset + 2, 0x34},
                                                                       {ReferenceOffset + 1, 0x56},
                                                                       {ReferenceOffset, 0x78}};

const std::vector<std::pair<int32_t, unsigned char>> ValueThenReferenceBytes = [] {
  auto bytes = ValueBytes;
  bytes.insert(bytes.end(), ReferenceBytes.begin(), ReferenceBytes.end());
  return bytes;
}();

const std::string SaveValue = OpenValue + "4660\r";
const std::string SaveReference = OpenReference + "12345678\r";

const FailureCase FailureCases[] = {
    // The first screen reads record 0 (pread 1) and its name text (pread 2); the move to the
    // record pane draws the value column again (preads 3 and 4).
    {"ReadAtTheStart", "pread:1:5", EIO, 'R', "", {}, 0},
    {"PositionAtTheStart", "pread:2:29", ESPIPE, 'R', "", {}, 0},
    {"PositionWithinAReferenceText", "pread:4:22", EINVAL, 'R', "\x1b[C", {}, 0},
    {"WriteOfAValue", "pwrite:1:28", ENOSPC, 'W', SaveValue, {}, 0},
    {"WriteOfAReference", "pwrite:1:122", EDQUOT, 'W', SaveReference, {}, 0},
    {"WriteOfTheSecondSave", "pwrite:2:27", EFBIG, 'W', SaveValue + "x\x1b[B\r12345678\r",
     ValueBytes, 1},
    {"SyncAfterAValue", "fdatasync:1:30", EROFS, 'D', SaveValue, ValueBytes, 0},
    {"SyncAfterAReference", "fdatasync:1:5", EIO, 'D', SaveReference, ReferenceBytes, 0},
    {"SyncAfterTheSecondSave", "fdatasync:2:28", ENOSPC, 'D', SaveValue + "x\x1b[B\r12345678\r",
     ValueThenReferenceBytes, 1},
    {"SyncAtTheEnd", "fsync:1:5", EIO, 'S', SaveValue + "x\x1b", ValueBytes, 1},
    {"CloseAtTheEnd", "close:1:9", EBADF, 'C', "\x1b", {}, 0},
};

class FileFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FileFailure, EndsTheRunAtOnceWithItsErrorNumber) {
  const FailureCase& c = GetParam();
  SessionOptions options;
  options.Shim = true;
  options.ShimFailure = c.Failure;
  Session session(options);
  if (c.Keys.empty()) {
    session.Start();
  } else {
    StartAndWait(session, Patience);
    session.Send(c.Keys);
  }
  int status = session.WaitExit(Patience);
  ASSERT_NE(status, -1) << "the program did not end\n" << Describe(session.Term);
  EXPECT_TRUE(ExitedWith(status, c.Error)) << status << "\n" << session.Errors;
  EXPECT_EQ(session.Errors, RuntimeErrorLine(c.Error));
  ExpectTerminalGivenBack(session);

  EXPECT_EQ(ReadFileBytes(session.GamePath()), With(session.GameImage(), c.Written));
  // The failed call is the last one on the game file but for nothing at all: no write,
  // sync or close follows it.
  const std::vector<ShimEvent>& trace = session.Trace();
  std::vector<ShimEvent> calls;
  for (const ShimEvent& e : trace)
    if (IsGameFileCall(e.Kind)) calls.push_back(e);
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().Kind, c.Kind);
  EXPECT_EQ(calls.back().Value, -1);
  EXPECT_EQ(BytesWritten(calls), c.Written.size()) << "bytes written to the game file";

  int savedShown = 0;
  for (size_t at = 0; (at = session.Output.find("Saved.", at)) != std::string::npos; ++at)
    ++savedShown;
  EXPECT_EQ(savedShown, c.Saved) << Describe(session.Term);
  if (c.Saved == 0) {
    EXPECT_FALSE(session.Term.Shows(49, 12, "Saved."));
  }
}

INSTANTIATE_TEST_SUITE_P(Calls, FileFailure, ::testing::ValuesIn(FailureCases),
                         [](const auto& p) { return std::string(p.param.Name); });

// A terminal whose output fails while the number entry holds a typed value, with the rest of
// the value and its Enter already typed: the run ends with the terminal's run-time error, and
// neither the value nor anything else reaches the game file, which is not written, synced or
// closed after the failure. The writes to the terminal: the position request, the first
// screen, one repaint each for Left, Enter and "4"; the repaint after the first "6" fails.
TEST(TerminalFailure, DuringAnEntryWritesNothingAndEndsWithItsError) {
  SessionOptions options;
  options.Shim = true;
  options.ShimFailure = "write1:6";
  Session session(options);
  StartAndWait(session, Patience);
  session.Send(OpenValue);
  ASSERT_TRUE(session.WaitForText(EntryColumn, EntryRow, "____", Patience))
      << Describe(session.Term);
  session.Send("4");
  ASSERT_TRUE(session.WaitForText(EntryColumn, EntryRow, "4_", Patience)) << Describe(session.Term);
  session.Send("660\r");
  int status = session.WaitExit(Patience);
  ASSERT_NE(status, -1) << "the program did not end\n" << Describe(session.Term);
  EXPECT_TRUE(ExitedWith(status, EIO)) << status << "\n" << session.Errors;
  EXPECT_EQ(session.Errors, RuntimeErrorLine(EIO));
  ExpectTerminalGivenBack(session);
  EXPECT_EQ(ReadFileBytes(session.GamePath()), session.GameImage());
  for (const ShimEvent& e : session.Trace())
    EXPECT_EQ(std::strchr("WSDC", e.Kind), nullptr) << e.Kind << e.Value;
}

// Under a file size limit ("ulimit -f") at or below the position of a byte, the kernel
// refuses its write with EFBIG and also sends SIGXFSZ, whose default action ends a process
// with the terminal in raw mode. The refused write is a failure like any other. A limit
// between the value's two bytes cuts the write short after the first: that byte is put back,
// so the file keeps the old value.
TEST(FileSizeLimit, WriteBeyondItIsARuntimeError) {
  for (int32_t limit : {ValueOffset, ValueOffset + 1}) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    SessionOptions options;
    options.FileSizeLimit = limit;
    Session session(options);
    StartAndWait(session, Patience);
    session.Send(SaveValue);
    int status = session.WaitExit(Patience);
    ASSERT_NE(status, -1) << "the program did not end\n" << Describe(session.Term);
    EXPECT_TRUE(ExitedWith(status, EFBIG))
        << (WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status))
                                : "exit status " + std::to_string(WEXITSTATUS(status)));
    EXPECT_EQ(session.Errors, RuntimeErrorLine(EFBIG));
    ExpectTerminalGivenBack(session);
    EXPECT_FALSE(session.Term.Shows(49, 12, "Saved."));
    EXPECT_EQ(ReadFileBytes(session.GamePath()), session.GameImage());
  }
}

// The editor's signal handlers do not restart interrupted calls (a blocked terminal write must
// come back to look at a termination signal), so where a file system lets a signal interrupt
// its calls, a window change or a stop during a call on the game file makes it fail with
// EINTR. That is no failure of the file: the call is made again, the value is saved whole and
// the run goes on. A close that is interrupted has closed the descriptor all the same.
struct InterruptCase {
  const char* Name;
  std::string Failure;
};

void PrintTo(const InterruptCase& c, std::ostream* os) {
  *os << c.Name;
}

const InterruptCase InterruptCases[] = {
    {"ReadAtTheStart", "pread:1:4"},      {"WriteOfAValue", "pwrite:1:4"},
    {"SyncAfterAValue", "fdatasync:1:4"}, {"SyncAtTheEnd", "fsync:1:4"},
    {"CloseAtTheEnd", "close:1:4"},
};

class Interrupted : public ::testing::TestWithParam<InterruptCase> {};

TEST_P(Interrupted, CallIsMadeAgain) {
  const InterruptCase& c = GetParam();
  SessionOptions options;
  options.Shim = true;
  options.ShimFailure = c.Failure;
  Session session(options);
  StartAndWait(session, Patience);
  session.Send(SaveValue);
  ASSERT_TRUE(session.WaitUntil(
      [&] { return session.Term.Shows(49, 12, "Saved.") || !session.Running(); }, Patience));
  EXPECT_TRUE(session.Term.Shows(49, 12, "Saved.")) << Describe(session.Term);
  session.Send("x\x1b");
  int status = session.WaitExit(Patience);
  EXPECT_TRUE(ExitedWith(status, 0)) << status << "\n" << session.Errors;
  EXPECT_EQ(session.Errors, "");
  ExpectTerminalGivenBack(session);
  EXPECT_EQ(ReadFileBytes(session.GamePath()), With(session.GameImage(), ValueBytes));
  EXPECT_EQ(BytesWritten(session.Trace()), ValueBytes.size());
}

INSTANTIATE_TEST_SUITE_P(Calls, Interrupted, ::testing::ValuesIn(InterruptCases),
                         [](const auto& p) { return std::string(p.param.Name); });

// Some file systems cannot sync a file (EINVAL), and one mounted read-only refuses to
// (EROFS). When the run wrote nothing there is nothing to lose, so the close at the end is
// no failure then; after a save it still is.
TEST(FileSystemWithoutSync, CloseAfterNoWriteIsNoError) {
  struct Case {
    const char* Name;
    int Error;
    std::string Entry;    // typed on the start screen; none: the run ends at once
    const char* Outcome;  // at (49,12) after the entry
    int Exit;
  };
  const Case cases[] = {
      {"CannotSync", EINVAL, "", "", 0},
      {"ReadOnly", EROFS, "", "", 0},
      {"CanceledEntry", EINVAL, OpenValue + "\x1b", "Canceled", 0},
      {"CannotSyncAfterASave", EINVAL, SaveValue, "Saved.", EINVAL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    SessionOptions options;
    options.Shim = true;
    options.ShimFailure = "fsync:1:" + std::to_string(c.Error);
    Session session(options);
    StartAndWait(session, Patience);
    if (!c.Entry.empty()) {
      session.Send(c.Entry);
      ASSERT_TRUE(session.WaitForText(49, 12, c.Outcome, Patience)) << Describe(session.Term);
      session.Send("x");
      ASSERT_TRUE(
          session.WaitUntil([&] { return !session.Term.Shows(49, 12, c.Outcome); }, Patience));
    }
    session.Send("\x1b");
    int status = session.WaitExit(Patience);
    ASSERT_NE(status, -1) << "the program did not end\n" << Describe(session.Term);
    EXPECT_TRUE(ExitedWith(status, c.Exit)) << status << "\n" << session.Errors;
    EXPECT_EQ(session.Errors, c.Exit == 0 ? "" : RuntimeErrorLine(c.Exit));
    ExpectTerminalGivenBack(session);
    bool failedSync = false;
    for (const ShimEvent& e : session.Trace())
      if (e.Kind == 'S' && e.Value == -1) failedSync = true;
    EXPECT_TRUE(failedSync) << "the sync at the end was made and failed";
  }
}

// ---------------------------------------------------------------------------------------
// Durability: a value's bytes in one write, "Saved." only once they are on the disk.

struct SaveCase {
  const char* Name;
  std::string Keys;   // from the start screen to the outcome
  const char* Shown;  // at (49,14) after the save
  std::vector<std::pair<int32_t, unsigned char>> Written;
};

void PrintTo(const SaveCase& c, std::ostream* os) {
  *os << c.Name;
}

const SaveCase SaveCases[] = {
    {"Value", SaveValue, "4660", ValueBytes},
    {"Reference", SaveReference, "12 34 56 78", ReferenceBytes},
};

class Durability : public ::testing::TestWithParam<SaveCase> {};

// The shim's log tells the order of the calls; the lengths of the terminal writes tell which
// of them carried "Saved.".
TEST_P(Durability, SavedIsShownOnlyAfterTheSync) {
  const SaveCase& c = GetParam();
  SessionOptions options;
  options.Shim = true;
  Session session(options);
  StartAndWait(session, Patience);
  session.Send(c.Keys);
  ASSERT_TRUE(session.WaitForText(49, 12, "Saved.", Patience)) << Describe(session.Term);
  EXPECT_TRUE(session.WaitForText(49, 14, c.Shown, Patience)) << Describe(session.Term);
  size_t saved = session.Output.find("Saved.");
  ASSERT_NE(saved, std::string::npos) << "\"Saved.\" is sent as one run of characters";

  // The write whose bytes hold the start of "Saved.".
  size_t carrier = 0;
  ASSERT_TRUE(session.WaitUntil(
      [&] {
        const std::vector<ShimEvent>& trace = session.Trace();
        size_t written = 0;
        for (size_t i = 0; i < trace.size(); ++i) {
          if (trace[i].Kind != 'w' || trace[i].Value <= 0) continue;
          written += static_cast<size_t>(trace[i].Value);
          if (written > saved) {
            carrier = i;
            return true;
          }
        }
        return false;
      },
      Patience));
  const std::vector<ShimEvent>& trace = session.Trace();
  std::vector<size_t> writes;
  std::vector<size_t> syncs;
  for (size_t i = 0; i < trace.size(); ++i) {
    if (trace[i].Kind == 'W') {
      EXPECT_EQ(trace[i].Value, static_cast<long>(c.Written.size())) << "all bytes in one write";
      writes.push_back(i);
    }
    if (trace[i].Kind == 'D') {
      EXPECT_EQ(trace[i].Value, 0);
      syncs.push_back(i);
    }
  }
  ASSERT_EQ(writes.size(), 1u);
  ASSERT_EQ(syncs.size(), 1u);
  EXPECT_LT(writes[0], syncs[0]) << "the value is written before the sync";
  EXPECT_LT(syncs[0], carrier) << "the sync comes before \"Saved.\" reaches the terminal";
  EXPECT_EQ(ReadFileBytes(session.GamePath()), With(session.GameImage(), c.Written));

  session.Send("x\x1b");
  EXPECT_TRUE(ExitedWith(session.WaitExit(Patience), 0)) << session.Errors;
  ExpectTerminalGivenBack(session);
  // At the end: the file synced and closed once more, and nothing else written.
  const std::vector<ShimEvent>& end = session.Trace();
  std::string tail;
  for (size_t i = syncs[0] + 1; i < end.size(); ++i)
    if (IsGameFileCall(end[i].Kind) && end[i].Kind != 'R') tail += end[i].Kind;
  EXPECT_EQ(tail, "SC");
  // The terminal writes the shim saw are exactly what reached the terminal, so the lengths
  // above pick out the right write.
  size_t written = 0;
  for (const ShimEvent& e : end)
    if (e.Kind == 'w' && e.Value > 0) written += static_cast<size_t>(e.Value);
  EXPECT_EQ(written, session.Output.size());
}

INSTANTIATE_TEST_SUITE_P(Saves, Durability, ::testing::ValuesIn(SaveCases),
                         [](const auto& p) { return std::string(p.param.Name); });

// A kill right after the first write on the game file (as kill -9, an OOM kill or a power
// loss might strike): the value went in one write, so the file holds the new value whole,
// never its first bytes beside the old rest.
TEST(KillDuringASave, LeavesNoHalfWrittenValue) {
  for (const SaveCase& c : SaveCases) {
    SCOPED_TRACE(c.Name);
    SessionOptions options;
    options.Shim = true;
    options.Environment = {"VELLORAN_SHIM_KILL_AFTER_PWRITE=1"};
    Session session(options);
    StartAndWait(session, Patience);
    session.Send(c.Keys);
    int status = session.WaitExit(Patience);
    ASSERT_NE(status, -1) << "the program did not end\n" << Describe(session.Term);
    EXPECT_TRUE(KilledBy(status, SIGKILL)) << status;
    EXPECT_EQ(ReadFileBytes(session.GamePath()), With(session.GameImage(), c.Written));
  }
}

// ---------------------------------------------------------------------------------------
// The file changed under the editor: before writing, the editor checks that the name it
// opened still names the file it holds. When it does not, nothing is written anywhere.

struct NameCase {
  const char* Name;
  // What another shell does in the folder while the editor runs.
  std::function<void(const std::string& folder)> Change;
  const char* Outcome;  // at (49,12)
};

void PrintTo(const NameCase& c, std::ostream* os) {
  *os << c.Name;
}

void MoveAway(const std::string& folder) {
  ASSERT_EQ(rename(GameIn(folder).c_str(), (folder + "/OLD.EXE").c_str()), 0);
}

// A new file with other contents takes the name, as "mv new.exe DUNE2.EXE" does.
void PutNewFile(const std::string& folder) {
  std::vector<unsigned char> other = MakeSyntheticGame();
  for (unsigned char& b : other) b = static_cast<unsigned char>(b ^ 0x5A);
  ASSERT_TRUE(WriteFileBytes(folder + "/NEW.EXE", other));
  ASSERT_EQ(rename((folder + "/NEW.EXE").c_str(), GameIn(folder).c_str()), 0);
}

const NameCase NameCases[] = {
    {"Deleted", [](const std::string& folder) { ASSERT_EQ(unlink(GameIn(folder).c_str()), 0); },
     "File replaced!"},
    {"RenamedAway", MoveAway, "File replaced!"},
    {"Replaced",
     [](const std::string& folder) {
       MoveAway(folder);
       PutNewFile(folder);
     },
     "File replaced!"},
    {"ReplacedInPlaceOfTheName", PutNewFile, "File replaced!"},
    // The name leads to the same file again: that is still the file the editor holds.
    {"MovedBack",
     [](const std::string& folder) {
       MoveAway(folder);
       ASSERT_EQ(rename((folder + "/OLD.EXE").c_str(), GameIn(folder).c_str()), 0);
     },
     "Saved."},
    {"LinkedUnderTheName",
     [](const std::string& folder) {
       MoveAway(folder);
       ASSERT_EQ(symlink("OLD.EXE", GameIn(folder).c_str()), 0);
     },
     "Saved."},
};

class NameChanged : public ::testing::TestWithParam<NameCase> {};

TEST_P(NameChanged, WritesOnlyWhileTheNameNamesTheHeldFile) {
  const NameCase& c = GetParam();
  Session session;
  StartAndWait(session, Patience);
  // A descriptor of the file the editor holds, to read it back whatever happens to its name.
  int held = open(session.GamePath().c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  c.Change(session.Folder());
  std::vector<unsigned char> named;
  bool hasName = access(session.GamePath().c_str(), F_OK) == 0;
  if (hasName) named = ReadFileBytes(session.GamePath());

  session.Send(SaveValue);
  ASSERT_TRUE(session.WaitForText(49, 12, c.Outcome, Patience)) << Describe(session.Term);
  bool saved = std::string(c.Outcome) == "Saved.";
  if (!saved) {
    EXPECT_TRUE(session.Term.Shows(49, 14, "    ")) << "no value shown\n" << Describe(session.Term);
  }
  session.Send("x\x1b");
  EXPECT_TRUE(ExitedWith(session.WaitExit(Patience), 0)) << session.Errors;
  ExpectTerminalGivenBack(session);

  std::vector<unsigned char> heldBytes(session.GameImage().size());
  ASSERT_EQ(pread(held, heldBytes.data(), heldBytes.size(), 0),
            static_cast<ssize_t>(heldBytes.size()));
  close(held);
  EXPECT_EQ(heldBytes, saved ? With(session.GameImage(), ValueBytes) : session.GameImage())
      << "the file the editor holds";
  EXPECT_EQ(access(session.GamePath().c_str(), F_OK) == 0, hasName) << "no file is created";
  if (hasName && !saved) {
    EXPECT_EQ(ReadFileBytes(session.GamePath()), named) << "the file that has the name now";
  }
}

INSTANTIATE_TEST_SUITE_P(Files, NameChanged, ::testing::ValuesIn(NameCases),
                         [](const auto& p) { return std::string(p.param.Name); });

// ---------------------------------------------------------------------------------------
// Exclusive use between processes.

// Everything about the entries of a folder that a program could change: kind, mode, owner,
// size, modification time, contents of regular files and targets of links.
std::map<std::string, std::string> FolderState(const std::string& folder) {
  std::map<std::string, std::string> state;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::string path = entry.path().string();
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) continue;
    std::ostringstream s;
    s << std::oct << st.st_mode << std::dec << " " << st.st_uid << ":" << st.st_gid << " "
      << st.st_size << " " << st.st_mtim.tv_sec << "." << st.st_mtim.tv_nsec;
    if (S_ISREG(st.st_mode)) {
      std::vector<unsigned char> bytes = ReadFileBytes(path);
      s << " " << std::string(bytes.begin(), bytes.end());
    }
    if (S_ISLNK(st.st_mode)) s << " -> " << std::filesystem::read_symlink(path).string();
    state[entry.path().filename().string()] = s.str();
  }
  return state;
}

// Starts an editor that is to be refused the file (another editor has it, or it is not fit):
// the message under the shell's cursor, and after one key the end with exit code 0.
// The editor refuses the file on its screen and, once it has given the terminal back, says why
// on standard error ("cannot open "DUNE2.EXE": " and the reason).
void StartAndExpectRefusal(Session& session,
                           const std::string& reason = "in use by another program") {
  session.Start();
  ASSERT_TRUE(session.WaitForText(1, 2, OpenMessage, Patience))
      << Describe(session.Term) << session.Errors;
  EXPECT_FALSE(StartScreenShown(session.Term));
  session.Send("x");
  int status = session.WaitExit(Patience);
  EXPECT_TRUE(ExitedWith(status, 0)) << status << "\n" << session.Errors;
  EXPECT_EQ(session.Errors, "velloran: cannot open \"DUNE2.EXE\": " + reason + "\n");
  ExpectTerminalGivenBack(session);
}

SessionOptions InFolder(const std::string& folder) {
  SessionOptions options;
  options.Folder = folder;
  return options;
}

TEST(Exclusive, SecondEditorIsRefusedUntilTheFirstEnds) {
  Session first;
  StartAndWait(first, Patience);
  std::map<std::string, std::string> before = FolderState(first.Folder());
  {
    Session second(InFolder(first.Folder()));
    StartAndExpectRefusal(second);
  }
  EXPECT_EQ(FolderState(first.Folder()), before) << "bytes and modification time unchanged";

  // The first editor goes on as before and saves a value.
  first.Send(SaveValue);
  ASSERT_TRUE(first.WaitForText(49, 12, "Saved.", Patience)) << Describe(first.Term);
  first.Send("x\x1b");
  EXPECT_TRUE(ExitedWith(first.WaitExit(Patience), 0)) << first.Errors;
  EXPECT_EQ(ReadFileBytes(first.GamePath()), With(first.GameImage(), ValueBytes));

  Session third(InFolder(first.Folder()));
  StartAndWait(third, Patience);
  third.Send("\x1b");
  EXPECT_TRUE(ExitedWith(third.WaitExit(Patience), 0)) << third.Errors;
}

// Drops the rights of a child of the (root) test to those of the user. A process that changed
// its user is marked not dumpable, which hides its descriptors even from that user; an
// ordinary process of the user, started by exec, is dumpable, so the mark is put back.
bool BecomeOrdinaryProcessOf(uid_t user) {
  return setgroups(0, nullptr) == 0 && setgid(user) == 0 && setuid(user) == 0 &&
         prctl(PR_SET_DUMPABLE, 1) == 0;
}

// How a holder keeps the file: by a plain descriptor, or by a shared mapping whose
// descriptor it has closed.
enum class Hold { Descriptor, MappingOnly };

// A child process that keeps the file open until released, as the test's user or as another
// one.
class Holder {
 public:
  Holder(const std::string& path, int flags, int user = -1, Hold hold = Hold::Descriptor) {
    int ready[2];
    int release[2];
    if (pipe(ready) != 0 || pipe(release) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(release[1]);
      if (user >= 0 && !BecomeOrdinaryProcessOf(static_cast<uid_t>(user))) _exit(1);
      int fd = open(path.c_str(), flags);
      bool holds = fd >= 0;
      if (holds && hold == Hold::MappingOnly) {
        int protection = (flags & O_ACCMODE) == O_RDWR ? PROT_READ | PROT_WRITE : PROT_READ;
        holds = mmap(nullptr, 4096, protection, MAP_SHARED, fd, 0) != MAP_FAILED;
        close(fd);
      }
      char state = holds ? 'y' : 'n';
      if (write(ready[1], &state, 1) != 1) _exit(1);
      char c;
      while (read(release[0], &c, 1) > 0) {
      }
      _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    release_ = release[1];
    char state = 'n';
    if (read(ready[0], &state, 1) == 1 && state == 'y') holding_ = true;
    close(ready[0]);
  }
  ~Holder() { Release(); }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;

  bool Holding() const { return holding_; }
  void Release() {
    if (release_ >= 0) close(release_);
    release_ = -1;
    int status = 0;
    if (pid_ > 0) waitpid(pid_, &status, 0);
    pid_ = -1;
    holding_ = false;
  }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool holding_ = false;
};

TEST(Exclusive, FileHeldOpenByAnotherProcessIsRefusedAtTheStart) {
  Session session;
  if (!LeasesWork(session.Folder()))
    GTEST_SKIP() << "this file system grants no write leases, so a plain open elsewhere "
                    "cannot be seen";
  Holder holder(session.GamePath(), O_RDONLY);
  ASSERT_TRUE(holder.Holding());
  std::map<std::string, std::string> before = FolderState(session.Folder());
  StartAndExpectRefusal(session);
  EXPECT_EQ(FolderState(session.Folder()), before);

  holder.Release();
  Session after(InFolder(session.Folder()));
  StartAndWait(after, Patience);
  after.Send("\x1b");
  EXPECT_TRUE(ExitedWith(after.WaitExit(Patience), 0)) << after.Errors;
}

// Only the file's owner may take a lease. For any other user the editor looks through the
// descriptors of every process that user may inspect, as fuser does, and refuses the file
// when one of them has it open. The processes of other users stay hidden from it.
TEST(Exclusive, NonOwnerIsRefusedBesideAProcessOfItsUserHoldingTheFile) {
  if (geteuid() != 0) GTEST_SKIP() << "needs a second user";
  Session owner;  // a folder with root's game file, which the user may write but not lease
  ASSERT_EQ(chmod(owner.Folder().c_str(), 0777), 0);
  ASSERT_EQ(chmod(owner.GamePath().c_str(), 0666), 0);
  SessionOptions asNobody = InFolder(owner.Folder());
  asNobody.User = Nobody;
  std::map<std::string, std::string> before = FolderState(owner.Folder());
  for (int flags : {O_RDONLY, O_RDWR}) {
    SCOPED_TRACE(flags == O_RDONLY ? "read-only descriptor" : "read-write descriptor");
    Holder holder(owner.GamePath(), flags, Nobody);
    ASSERT_TRUE(holder.Holding());
    Session session(asNobody);
    StartAndExpectRefusal(session);
  }
  EXPECT_EQ(FolderState(owner.Folder()), before);

  // Beside a holder of another user (root, whom it cannot inspect) and with no holder at all,
  // the same user gets the file.
  for (bool heldByRoot : {true, false}) {
    SCOPED_TRACE(heldByRoot ? "held by root" : "held by nobody else");
    std::unique_ptr<Holder> holder;
    if (heldByRoot) holder = std::make_unique<Holder>(owner.GamePath(), O_RDONLY);
    ASSERT_TRUE(!heldByRoot || holder->Holding());
    Session session(asNobody);
    StartAndWait(session, Patience);
    session.Send("\x1b");
    EXPECT_TRUE(ExitedWith(session.WaitExit(Patience), 0)) << session.Errors;
  }
}

// A process that maps the file shared and closes its descriptor still writes to it through
// the mapping; no descriptor shows it, its memory maps do. The user's editor and the table
// modes that write refuse the file beside such a process of the same user (a dump only reads,
// and is refused only by an editor's lock).
TEST(Exclusive, NonOwnerIsRefusedBesideAProcessOfItsUserMappingTheFile) {
  if (geteuid() != 0) GTEST_SKIP() << "needs a second user";
  Session owner;
  ASSERT_EQ(chmod(owner.Folder().c_str(), 0777), 0);
  ASSERT_EQ(chmod(owner.GamePath().c_str(), 0666), 0);
  std::string changes = "section,option,value\n0,6,1\n";
  ASSERT_TRUE(WriteFileBytes(owner.Folder() + "/changes.csv",
                             std::vector<unsigned char>(changes.begin(), changes.end())));
  std::map<std::string, std::string> before = FolderState(owner.Folder());
  for (int flags : {O_RDONLY, O_RDWR}) {
    SCOPED_TRACE(flags == O_RDONLY ? "read-only mapping" : "read-write mapping");
    Holder holder(owner.GamePath(), flags, Nobody, Hold::MappingOnly);
    ASSERT_TRUE(holder.Holding());
    {
      SessionOptions asNobody = InFolder(owner.Folder());
      asNobody.User = Nobody;
      Session session(asNobody);
      StartAndExpectRefusal(session);
    }
    for (std::vector<std::string> mode :
         {std::vector<std::string>{"--set", "0", "6", "1"}, {"--apply", "changes.csv"}}) {
      SCOPED_TRACE(mode[0]);
      SessionOptions asNobody = InFolder(owner.Folder());
      asNobody.User = Nobody;
      asNobody.Arguments = mode;
      Session session(asNobody);
      session.Start();
      int status = session.WaitExit(Patience);
      EXPECT_TRUE(ExitedWith(status, 1)) << status << "\n" << session.Errors;
      EXPECT_EQ(session.Errors, "velloran: cannot open \"DUNE2.EXE\": in use by another program\n");
    }
  }
  EXPECT_EQ(FolderState(owner.Folder()), before);
}

// To see whether another process has the file open, the editor takes a write lease and gives
// it back at once. A process that opens the file in that moment breaks the lease, and the
// kernel tells the lease holder with SIGIO, whose default action ends a process: the editor
// would die with the terminal in raw mode. The open elsewhere is made by the shim right after
// the lease is granted, so the moment is hit every time.
TEST(Exclusive, OpenElsewhereWhileTheEditorLooksForHoldersDoesNotEndIt) {
  SessionOptions options;
  options.Shim = true;
  options.Environment = {"VELLORAN_SHIM_OPEN_IN_LEASE=1"};
  Session session(options);
  if (!LeasesWork(session.Folder())) GTEST_SKIP() << "this file system grants no write leases";
  session.Start();
  ASSERT_TRUE(session.WaitUntil(
      [&] { return StartScreenShown(session.Term) || !session.Running(); }, Patience));
  bool opened = false;
  for (const ShimEvent& e : session.Trace())
    if (e.Kind == 'L') opened = true;
  EXPECT_TRUE(opened) << "the other process opened the file during the lease";
  if (!session.Running()) {
    int status = session.WaitExit(0);
    ExpectTerminalGivenBack(session);
    FAIL() << "the editor ended: "
           << (WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status))
                                   : "exit status " + std::to_string(WEXITSTATUS(status)));
  }
  // The other process ended at once, so the file is free: the editor takes it.
  EXPECT_TRUE(StartScreenShown(session.Term)) << Describe(session.Term);
  session.Send("\x1b");
  EXPECT_TRUE(ExitedWith(session.WaitExit(Patience), 0)) << session.Errors;
  ExpectTerminalGivenBack(session);
  EXPECT_EQ(ReadFileBytes(session.GamePath()), session.GameImage());
}

// ---------------------------------------------------------------------------------------
// Files the editor may not use.

struct BadFileCase {
  const char* Name;
  // Makes DUNE2.EXE in the folder; the synthetic game file is there when GameFile is set.
  std::function<void(const std::string& folder)> Make;
  bool GameFile;
  bool Unprivileged;   // the editor runs as an ordinary user, for whom permissions apply
  bool NeedsRoot;      // the case needs a second user
  const char* Reason;  // what the editor says of it on standard error
};

void PrintTo(const BadFileCase& c, std::ostream* os) {
  *os << c.Name;
}

// The tests run as root in CI, which permissions do not bind: the file is given to the user
// the editor then runs as.
std::function<void(const std::string&)> OwnedByTheEditorWithMode(mode_t mode) {
  return [mode](const std::string& folder) {
    if (geteuid() == 0) {
      ASSERT_EQ(chown(GameIn(folder).c_str(), Nobody, Nobody), 0);
    }
    ASSERT_EQ(chmod(GameIn(folder).c_str(), mode), 0);
  };
}

const BadFileCase BadFileCases[] = {
    {"Directory",
     [](const std::string& folder) { ASSERT_EQ(mkdir(GameIn(folder).c_str(), 0755), 0); }, false,
     false, false, "is a directory"},
    {"NamedPipe",
     [](const std::string& folder) { ASSERT_EQ(mkfifo(GameIn(folder).c_str(), 0644), 0); }, false,
     false, false, "is a FIFO (a named pipe), not a regular file"},
    {"DanglingSymbolicLink",
     [](const std::string& folder) {
       ASSERT_EQ(symlink("MISSING.EXE", GameIn(folder).c_str()), 0);
     },
     false, false, false, "no such file"},
    {"NoReadPermission", OwnedByTheEditorWithMode(0200), true, true, false,
     "no permission to read and write it"},
    {"NoWritePermission", OwnedByTheEditorWithMode(0444), true, true, false,
     "no permission to read and write it"},
    // Mode 0644, owned by the user the tests run as.
    {"AnotherUsersFile", [](const std::string&) {}, true, true, true,
     "no permission to read and write it"},
};

class BadFile : public ::testing::TestWithParam<BadFileCase> {};

TEST_P(BadFile, IsRefusedAndLeftAlone) {
  const BadFileCase& c = GetParam();
  if (c.NeedsRoot && geteuid() != 0) GTEST_SKIP() << "needs a second user";
  SessionOptions options;
  options.GameFile = c.GameFile;
  if (c.Unprivileged && geteuid() == 0) options.User = Nobody;
  Session session(options);
  // Open to the editor's user, so that it could create a file here if it tried.
  ASSERT_EQ(chmod(session.Folder().c_str(), 0777), 0);
  c.Make(session.Folder());
  std::map<std::string, std::string> before = FolderState(session.Folder());
  StartAndExpectRefusal(session, c.Reason);
  EXPECT_EQ(FolderState(session.Folder()), before) << "nothing created or changed";
}

INSTANTIATE_TEST_SUITE_P(Files, BadFile, ::testing::ValuesIn(BadFileCases),
                         [](const auto& p) { return std::string(p.param.Name); });

// The same user on the same kind of terminal uses a file that is fit: the refusals above are
// the file's doing, not the user's or the terminal's.
TEST(UnprivilegedUser, EditsAFileOfItsOwn) {
  SessionOptions options;
  if (geteuid() == 0) options.User = Nobody;
  Session session(options);
  ASSERT_EQ(chmod(session.Folder().c_str(), 0777), 0);
  OwnedByTheEditorWithMode(0644)(session.Folder());
  StartAndWait(session, Patience);
  session.Send(SaveValue);
  ASSERT_TRUE(session.WaitForText(49, 12, "Saved.", Patience)) << Describe(session.Term);
  session.Send("x\x1b");
  EXPECT_TRUE(ExitedWith(session.WaitExit(Patience), 0)) << session.Errors;
  ExpectTerminalGivenBack(session);
  EXPECT_EQ(ReadFileBytes(session.GamePath()), With(session.GameImage(), ValueBytes));
}

// ---------------------------------------------------------------------------------------
// Files shorter than the unit table: shown, with reads past the end giving 0, and never
// grown by a save.

struct ShortFileCase {
  const char* Name;
  int32_t Size;          // the synthetic file cut to this many bytes
  const char* NameText;  // the value column of the first record's name reference
  std::string Keys;      // from the start screen to the outcome of a save
  const char* Outcome;
  std::vector<std::pair<int32_t, unsigned char>> Written;
};

void PrintTo(const ShortFileCase& c, std::ostream* os) {
  *os << c.Name;
}

const ShortFileCase ShortFileCases[] = {
    {"Empty", 0, "<no reference>", SaveValue, "Past end of file!", {}},
    {"CutWithinAValue", ValueOffset + 1, "<no reference>", SaveValue, "Past end of file!", {}},
    // Only the two low bytes of the reference are there: the value read is far below the
    // reference base.
    {"CutWithinAReference",
     ReferenceOffset + 2,
     "<invalid ref>",
     SaveReference,
     "Past end of file!",
     {}},
    {"CutAfterTheValue", ReferenceOffset, "<no reference>", SaveValue, "Saved.", ValueBytes},
    // The table is whole but the texts are gone: the name reads as empty.
    {"CutBeforeTheTexts", SyntheticTextPool, "                  ", SaveReference, "Saved.",
     ReferenceBytes},
};

class ShortFile : public ::testing::TestWithParam<ShortFileCase> {};

TEST_P(ShortFile, IsShownAndNeverGrows) {
  const ShortFileCase& c = GetParam();
  SessionOptions options;
  options.EditGame = [&](std::vector<unsigned char>& image) {
    image.resize(static_cast<size_t>(c.Size));
  };
  Session session(options);
  ASSERT_EQ(session.GameImage().size(), static_cast<size_t>(c.Size));
  StartAndWait(session, Patience);
  EXPECT_TRUE(session.WaitForText(59, 5, c.NameText, Patience)) << Describe(session.Term);
  session.Send(c.Keys);
  ASSERT_TRUE(session.WaitForText(49, 12, c.Outcome, Patience)) << Describe(session.Term);
  session.Send("x");
  ASSERT_TRUE(session.WaitUntil([&] { return !session.Term.Shows(49, 12, c.Outcome); }, Patience));
  session.Send("\x1b");
  EXPECT_TRUE(ExitedWith(session.WaitExit(Patience), 0)) << session.Errors;
  ExpectTerminalGivenBack(session);
  EXPECT_EQ(ReadFileBytes(session.GamePath()), With(session.GameImage(), c.Written));
}

INSTANTIATE_TEST_SUITE_P(Files, ShortFile, ::testing::ValuesIn(ShortFileCases),
                         [](const auto& p) { return std::string(p.param.Name); });

}  // namespace
