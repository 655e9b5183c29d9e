// The journal can only repair: what lies at its name, forged or real and for the file as it
// is now or not, run through every mode. Each case checks the file's bytes afterwards, whether
// the journal is still there, the message and the exit status.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "commit_fixture.hpp"

namespace {

namespace fs = std::filesystem;

// What a case expects of the runs.
enum Outcome {
  Refused,   // every mode: status 1, the file untouched, the thing at the name left
  Fits,      // a mode that only reads shows the old table; a change or the editor puts it back
  CutShort,  // a mode that only reads says so; a change or the editor removes it
};

struct JournalCase {
  const char* Name;
  std::function<void()> Make;  // the file and what lies at the journal's name
  Outcome Expected;
  const char* Message;
};

struct Mode {
  const char* Name;
  std::vector<std::string> Arguments;
  bool Changes;
  int Code;  // when it goes on
};

const Mode Modes[] = {
    {"dump", {"--dump"}, false, 0},
    {"changed-from", {"--dump", "--changed-from", "base.csv"}, false, 0},
    {"dry run", {"--set", "0", "6", "51", "-n"}, false, 0},
    {"apply", {"--apply", "-"}, true, 0},  // of no rows: writes only a put-back
    {"editor", {}, true, 1},               // then it finds no terminal
};

constexpr int HeaderSize = 44;
constexpr int EntrySize = 13;

uint64_t Fnv(const std::vector<unsigned char>& bytes, size_t count) {
  uint64_t hash = 1469598103934665603ull;
  for (size_t i = 0; i < count; ++i) {
    hash ^= bytes[i];
    hash *= 1099511628211ull;
  }
  return hash;
}

// The checksum at the end made to match again, as anyone who knows the format can.
void Reseal(std::vector<unsigned char>& journal) {
  uint64_t hash = Fnv(journal, journal.size() - 8);
  for (int i = 0; i < 8; ++i)
    journal[journal.size() - 8 + i] = static_cast<unsigned char>(hash >> (8 * i));
}

class JournalTest : public CommitTest {
 protected:
  std::string JournalPath() const { return folder_.File(Journal); }
  std::vector<unsigned char> JournalBytes() const { return ReadFileBytes(JournalPath()); }
  void WriteJournal(const std::vector<unsigned char>& bytes) const {
    ASSERT_TRUE(WriteFileBytes(JournalPath(), bytes));
  }
  void PutText(const std::string& name, const std::string& text) const {
    ASSERT_TRUE(
        WriteFileBytes(folder_.File(name), std::vector<unsigned char>(text.begin(), text.end())));
  }
  // Another copy of the game whose every numeric value differs from both old and new.
  std::vector<unsigned char> Other() const {
    std::vector<unsigned char> other = old_;
    for (int32_t r = 0; r < 27; ++r)
      for (int32_t k = 0; k < 47; ++k)
        if (UnitOptions[k].Type != 3) other[static_cast<size_t>(SyntheticOptionOffset(r, k))] ^= 2;
    return other;
  }
  // A real journal: an apply killed after its tenth write.
  void Killed() const { KillApplyAfterWrite(10); }
  void RunCase(const JournalCase& c) {
    // Giving a file to another user and making a device take root.
    bool needsRoot = std::string(c.Name) == "another owner" || std::string(c.Name) == "a device";
    if (needsRoot && geteuid() != 0) {
      std::printf("case \"%s\" left out: it needs root\n", c.Name);
      return;
    }
    for (const Mode& mode : Modes) {
      SCOPED_TRACE(std::string(c.Name) + ", " + mode.Name);
      for (const char* name : {Journal, "twin", "private"}) fs::remove_all(folder_.File(name));
      ASSERT_TRUE(WriteFileBytes(Game(), old_));
      PutText("base.csv", oldDump_);
      c.Make();
      std::vector<unsigned char> before = Bytes();
      ProgramRun run = Run(mode.Arguments, "section,option,value\n");
      EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
      bool repairs = mode.Changes && c.Expected != Refused;
      EXPECT_EQ(run.Code, c.Expected == Refused ? 1 : mode.Code) << run.Err;
      EXPECT_EQ(Bytes(), repairs && c.Expected == Fits ? old_ : before);
      EXPECT_EQ(JournalLeft(), !repairs);
      if (c.Expected == Fits && mode.Arguments.size() == 1) {
        EXPECT_EQ(run.Out, oldDump_);
      }
      if (c.Expected == Refused) {
        EXPECT_EQ(run.Out, "");
      }
    }
  }
};

TEST_F(JournalTest, WhateverLiesAtTheNameNoModeWritesAByteTheProgramDidNotWriteOver) {
  auto real = [this] { Killed(); };
  auto chmod = [this](mode_t mode) { ASSERT_EQ(::chmod(JournalPath().c_str(), mode), 0); };
  const JournalCase cases[] = {
      // Forged, or no journal at all.
      {"another owner",
       [&] {
         Killed();
         ASSERT_EQ(chown(JournalPath().c_str(), 54321, 54321), 0);
       },
       Refused, "belongs to another user"},
      {"group-writable",
       [&] {
         Killed();
         chmod(0620);
       },
       Refused, "may be written by other users"},
      {"world-writable",
       [&] {
         Killed();
         chmod(0602);
       },
       Refused, "may be written by other users"},
      {"a range outside the table",
       [&] {
         Killed();
         std::vector<unsigned char> journal = JournalBytes();
         for (int i = 0; i < 4; ++i) journal[HeaderSize + EntrySize + i] = i == 0 ? 64 : 0;
         Reseal(journal);
         WriteJournal(journal);
         chmod(0600);
       },
       Refused, "names bytes outside the unit table"},
      {"a symbolic link",
       [&] {
         Killed();
         fs::rename(JournalPath(), folder_.File("private"));
         fs::create_symlink("private", JournalPath());
       },
       Refused, "is a symbolic link"},
      {"a hard link",
       [&] {
         Killed();
         fs::create_hard_link(JournalPath(), folder_.File("twin"));
       },
       Refused, "has more than one name"},
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(JournalPath().c_str(), 0600), 0); }, Refused,
       "is a FIFO, a device or a socket"},
      {"a directory", [&] { fs::create_directory(JournalPath()); }, Refused, "is a directory"},
      {"a device",
       [&] { ASSERT_EQ(mknod(JournalPath().c_str(), S_IFCHR | 0600, makedev(1, 3)), 0); }, Refused,
       "is a FIFO, a device or a socket"},
      {"an empty file",
       [&] {
         PutText(Journal, "");
         chmod(0600);
       },
       Refused, "is empty"},
      {"a journal of the first version",
       [&] {
         PutText(Journal, "VLRNJRN1" + std::string(40, '\0'));
         chmod(0600);
       },
       Refused, "is a journal of another version of velloran"},
      {"hello",
       [&] {
         PutText(Journal, "hello\n");
         chmod(0600);
       },
       Refused, "holds no journal of velloran"},
      // A real journal, with the file as a crash, a user or another program left it.
      {"the file half changed", real, Fits, "a change was cut short"},
      {"the file old",
       [&] {
         Killed();
         ASSERT_TRUE(WriteFileBytes(Game(), old_));
       },
       Fits, "a change was cut short"},
      {"the file new",
       [&] {
         Killed();
         ASSERT_TRUE(WriteFileBytes(Game(), new_));
       },
       Fits, "a change was cut short"},
      {"replaced by cp",
       [&] {
         Killed();
         ASSERT_TRUE(WriteFileBytes(Game(), Other()));
       },
       Refused, "does not fit \"DUNE2.EXE\" as it is now"},
      {"replaced by rm and cp",
       [&] {
         Killed();
         fs::remove(Game());
         ASSERT_TRUE(WriteFileBytes(Game(), Other()));
       },
       Refused, "nothing is put back and the journal is left"},
      {"replaced by rename",
       [&] {
         Killed();
         ASSERT_TRUE(WriteFileBytes(folder_.File("copy"), Bytes()));
         fs::rename(folder_.File("copy"), Game());
       },
       Refused, "is for another file than \"DUNE2.EXE\""},
      {"changed after the crash",
       [&] {
         Killed();
         std::vector<unsigned char> bytes = Bytes();
         bytes[static_cast<size_t>(SyntheticOptionOffset(26, 6))] ^= 4;
         ASSERT_TRUE(WriteFileBytes(Game(), bytes));
       },
       Refused, "does not fit"},
      {"damaged",
       [&] {
         Killed();
         std::vector<unsigned char> journal = JournalBytes();
         journal[HeaderSize + 5 * EntrySize + 6] ^= 1;  // an old byte, at full length
         WriteJournal(journal);
       },
       Refused, "is damaged"},
      {"cut short",
       [&] {
         Killed();
         std::vector<unsigned char> journal = JournalBytes();
         journal.resize(journal.size() - 3);
         WriteJournal(journal);
       },
       CutShort, "cut short before any byte"},
  };
  for (const JournalCase& c : cases) RunCase(c);
}

// A change through one of several names of a file, or through a symbolic link, is refused,
// so its journal is always beside the name every other run looks at; the dry run says so too.
TEST_F(JournalTest, AFileWithSeveralNamesIsNotChanged) {
  fs::create_hard_link(Game(), folder_.File("TWIN.EXE"));
  fs::create_symlink("TWIN.EXE", folder_.File("LINK.EXE"));
  struct Name {
    const char* Given;
    const char* Message;
  };
  const Name names[] = {{"TWIN.EXE", "\"TWIN.EXE\" has 2 names (hard links)"},
                        {"LINK.EXE", "\"LINK.EXE\" is a symbolic link"}};
  for (const Name& name : names) {
    for (bool dryRun : {true, false}) {
      SCOPED_TRACE(std::string(name.Given) + (dryRun ? " -n" : ""));
      std::vector<std::string> arguments = {"--set", "0", "6", "51", name.Given};
      if (dryRun) arguments.push_back("-n");
      ProgramRun run = Run(arguments);
      EXPECT_EQ(run.Code, 1);
      EXPECT_NE(run.Err.find(name.Message), std::string::npos) << run.Err;
      EXPECT_EQ(Bytes(), old_);
      EXPECT_FALSE(fs::exists(folder_.File(std::string(name.Given) + ".velloran-journal")));
    }
  }
}

// A name too long to take the journal's ending, and a path longer than the system's limit
// once it is added, still have their change journaled and put back.
TEST_F(JournalTest, LongNamesHaveAJournalToo) {
  // Folders made one by one, as their whole path is longer than the system takes.
  ASSERT_EQ(chdir(folder_.Path().c_str()), 0);
  std::string deep;
  for (int i = 0; i <= 20; ++i) {
    std::string part = i < 20 ? std::string(200, 'd') : std::string(55, 'e');
    ASSERT_EQ(mkdir(part.c_str(), 0755), 0);
    ASSERT_EQ(chdir(part.c_str()), 0);
    deep += part + "/";
  }
  ASSERT_EQ(chdir(folder_.Path().c_str()), 0);
  // The game file's path stays within the limit; its journal's does not.
  const std::string names[] = {std::string(236, 'n') + "DUNE2.EXE", deep + "DUNE2.EXE"};
  ASSERT_EQ(names[1].size(), 4085u);
  for (const std::string& name : names) {
    SCOPED_TRACE(name.size());
    ASSERT_TRUE(WriteFileBytes(name, old_));
    ProgramRun set = Run({"--set", "0", "6", "51", name});
    EXPECT_EQ(set.Code, 0) << set.Err;
    ProgramRun killed = Run({"--apply", "-", name}, dump_, {"VELLORAN_SHIM_KILL_AFTER_PWRITE=1"});
    EXPECT_EQ(killed.Signal, SIGKILL) << killed.Err;
    ProgramRun next = Run({"--set", "0", "6", "50", name});
    EXPECT_EQ(next.Code, 0) << next.Err;
    EXPECT_NE(next.Err.find("a change was cut short; the old bytes of"), std::string::npos)
        << next.Err;
    EXPECT_EQ(ReadFileBytes(name), old_);
  }
}

// A mode that only reads leaves the folder as it was, with a journal in it or none.
TEST_F(JournalTest, ModesThatOnlyReadLeaveTheFolderAsItWas) {
  auto snapshot = [this] {
    std::string state;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder_.Path())) {
      struct stat st {};
      lstat(entry.path().c_str(), &st);
      std::vector<unsigned char> bytes = ReadFileBytes(entry.path().string());
      state += entry.path().filename().string() + " " + std::to_string(st.st_mode) + " " +
               std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
               std::to_string(st.st_mtim.tv_nsec) + " " + std::string(bytes.begin(), bytes.end()) +
               "\n";
    }
    return state;
  };
  PutText("base.csv", oldDump_);
  for (bool journal : {false, true}) {
    if (journal) KillApplyAfterWrite(10);
    for (const Mode& mode : Modes) {
      if (mode.Changes) continue;
      SCOPED_TRACE(std::string(mode.Name) + (journal ? " with a journal" : ""));
      std::string before = snapshot();
      ProgramRun run = Run(mode.Arguments);
      EXPECT_EQ(run.Code, 0) << run.Err;
      EXPECT_EQ(snapshot(), before);
    }
  }
}

// A dry run fails where the change would: in a folder where the journal cannot be created,
// and on a file it may not write.
TEST_F(JournalTest, ADryRunFailsWhereTheChangeWould) {
  struct Place {
    const char* Name;
    std::function<void(bool)> Lock;
  };
  const Place places[] = {
      {"an unwritable folder",
       [this](bool on) {
         fs::permissions(folder_.Path(), on ? fs::perms(0555) : fs::perms(0755));
       }},
      {"a read-only file",
       [this](bool on) { fs::permissions(Game(), on ? fs::perms(0444) : fs::perms(0644)); }},
  };
  for (const Place& place : places) {
    SCOPED_TRACE(place.Name);
    place.Lock(true);
    ProgramRun dry = Run({"--set", "0", "6", "51", "-n"});
    ProgramRun real = Run({"--set", "0", "6", "51"});
    place.Lock(false);
    EXPECT_EQ(dry.Code, real.Code) << dry.Err << real.Err;
    // Root may write anywhere, and then both succeed.
    if (geteuid() != 0) {
      EXPECT_NE(dry.Code, 0);
    }
    ASSERT_TRUE(WriteFileBytes(Game(), old_));
  }
}

}  // namespace
