// The game file port on a real file in a temporary folder.

#include "velloran/port/file_port.hpp"

#include <gtest/gtest.h>
#include <windows.h>
// aclapi.h and sddl.h need the types of windows.h first.
#include <aclapi.h>
#include <sddl.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "file_windows_write.hpp"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty vector, so comparing the content or size also fails
// when the file is gone or still held. Binary mode keeps line ends and control bytes as they are.
std::vector<unsigned char> Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream closes when the function returns, so no handle of the test is left to clash with the
// port's own open.
void Write(const fs::path& path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Plays the other program. It never creates a file, and the caller must close the handle unless it
// is INVALID_HANDLE_VALUE.
HANDLE OpenOther(const fs::path& path, DWORD rights, DWORD share) {
  return CreateFileW(path.c_str(), rights, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

// Whether an entry of the file's access list allows Everyone anything.
bool EveryoneHasAccess(const fs::path& path) {
  HANDLE file = CreateFileW(path.c_str(), READ_CONTROL, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  PACL list = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  bool everyone = false;
  if (GetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &list,
                      nullptr, &descriptor) == ERROR_SUCCESS) {
    // On Windows a file with no access list at all grants everyone full access, unlike an empty
    // list, which grants none.
    everyone = list == nullptr;
    for (DWORD i = 0; list != nullptr && i < list->AceCount; ++i) {
      void* entry = nullptr;
      // The entry type is checked before SidStart is read, because other entry types may lay out
      // their data differently. Entries that deny access do not count.
      if (GetAce(list, i, &entry) &&
          static_cast<ACE_HEADER*>(entry)->AceType == ACCESS_ALLOWED_ACE_TYPE &&
          IsWellKnownSid(&static_cast<ACCESS_ALLOWED_ACE*>(entry)->SidStart, WinWorldSid))
        everyone = true;
    }
    // The list points into the descriptor, so this one call frees both and must come after the
    // loop.
    LocalFree(descriptor);
  }
  CloseHandle(file);
  return everyone;
}

// Gives each test its own folder as the current folder, with an eight-byte game file in it, and
// tracks whether the port holds a file so that a test that stops early still gets closed.
class FilePortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    // The process id and the test name keep parallel runs and different tests out of each other's
    // folders.
    folder_ = fs::temp_directory_path() /
              ("velloran-port-" + std::to_string(GetCurrentProcessId()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_);
    fs::current_path(folder_);
    game_ = folder_ / "DUNE2.EXE";
    // The byte at position p is p + 1, so a wrong position shows up as a wrong value.
    Write(game_, {1, 2, 3, 4, 5, 6, 7, 8});
  }
  // The order matters: Windows does not remove a file held without delete sharing, nor the current
  // folder of a process. So the port closes first, the old folder comes back next, and removal is
  // last, with its errors ignored.
  void TearDown() override {
    if (open_) PortFileClose(false);
    fs::current_path(previous_);
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  PortOpenStatus Open(const std::string& name, PortFileAccess access) {
    PortOpenStatus status = PortFileOpen(name.c_str(), access);
    // A refused open leaves this false, so neither the test nor TearDown closes a file that was
    // never opened.
    open_ = status == PortOpenDone;
    return status;
  }
  void Close(bool wrote) {
    // Cleared before the check, so TearDown does not close a second time if the close reports an
    // error.
    open_ = false;
    EXPECT_EQ(PortFileClose(wrote), 0);
  }

  fs::path previous_;
  fs::path folder_;
  fs::path game_;
  bool open_ = false;
};

TEST_F(FilePortTest, ReadsAndWritesSingleBytesAtTheirPositions) {
  ASSERT_EQ(Open("DUNE2.EXE", PortFileEdit), PortOpenDone);
  unsigned char b = 0;
  int got = -1;
  EXPECT_EQ(PortFileRead(5, &b, 1, &got), 0);
  EXPECT_EQ(got, 1);
  EXPECT_EQ(b, 6);
  const unsigned char value[] = {0xAA, 0xBB};
  EXPECT_EQ(PortFileWrite(2, value, 2), 0);
  EXPECT_EQ(PortFileSync(), 0);
  int64_t size = 0;
  EXPECT_EQ(PortFileSize(&size), 0);
  EXPECT_EQ(size, 8);
  // The file must be closed before its bytes are compared, since nobody else can open it during an
  // edit.
  Close(true);
  EXPECT_EQ(Bytes(game_), (std::vector<unsigned char>{1, 2, 0xAA, 0xBB, 5, 6, 7, 8}));
}

TEST_F(FilePortTest, ReadingAtOrPastTheEndGetsNothing) {
  ASSERT_EQ(Open("DUNE2.EXE", PortFileEdit), PortOpenDone);
  // Position 8 is the first one past the eight bytes. 1 << 33 needs more than 32 bits: cut to its
  // low half it would be 0, and the read would wrongly get a byte.
  for (int64_t position : {int64_t{8}, int64_t{9}, int64_t{1} << 33}) {
    unsigned char b = 0x55;
    int got = -1;
    EXPECT_EQ(PortFileRead(position, &b, 1, &got), 0) << position;
    EXPECT_EQ(got, 0) << position;
  }
  Close(false);
  EXPECT_EQ(Bytes(game_).size(), 8u);
}

TEST_F(FilePortTest, WhileEditingNobodyElseOpensTheFile) {
  ASSERT_EQ(Open("DUNE2.EXE", PortFileEdit), PortOpenDone);
  // One opener shares nothing and the other shares everything, so the second refusal can come only
  // from the share mode of the port's own handle.
  for (DWORD share : {DWORD{0}, DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE}}) {
    HANDLE other = OpenOther(game_, GENERIC_READ, share);
    EXPECT_EQ(other, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
  }
  // Deleting and renaming need delete access, which the open handle does not share either.
  EXPECT_FALSE(DeleteFileW(game_.c_str()));
  EXPECT_FALSE(MoveFileW(game_.c_str(), (folder_ / "MOVED.EXE").c_str()));
  Close(false);
  EXPECT_EQ(Bytes(game_).size(), 8u);
}

TEST_F(FilePortTest, AFileAnotherProgramHoldsIsRefused) {
  struct Holder {
    DWORD Rights;
    DWORD Share;
    PortFileAccess Access;
    PortOpenStatus Expected;
  };
  const Holder holders[] = {
      {GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, PortFileEdit, PortOpenInUse},
      {GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, PortFileReadShared, PortOpenInUse},
      {GENERIC_READ, FILE_SHARE_READ, PortFileEdit, PortOpenInUse},
      // Readers share the file with each other.
      {GENERIC_READ, FILE_SHARE_READ, PortFileReadShared, PortOpenDone},
  };
  // Windows checks both ways: the new open's rights against the holder's sharing, and the holder's
  // rights against the new open's sharing. In the first row the holder would allow reading and
  // writing, yet the edit is refused because it tolerates no reader. In the second the holder's
  // write access clashes with the shared read.
  for (const Holder& h : holders) {
    HANDLE other = OpenOther(game_, h.Rights, h.Share);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Open("DUNE2.EXE", h.Access), h.Expected) << h.Rights << " " << h.Share;
    // Only a row that expects PortOpenDone gets here with a file to close; left open, it would
    // disturb the next row.
    if (open_) Close(false);
    CloseHandle(other);
  }
  EXPECT_EQ(Bytes(game_).size(), 8u);
}

TEST_F(FilePortTest, AReaderKeepsOutAnEditorButNotAnotherReader) {
  ASSERT_EQ(Open("DUNE2.EXE", PortFileReadShared), PortOpenDone);
  HANDLE reader = OpenOther(game_, GENERIC_READ, FILE_SHARE_READ);
  EXPECT_NE(reader, INVALID_HANDLE_VALUE);
  if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
  // This opener would share reading and writing, so the refusal comes from the port, which lets
  // others read but not write.
  HANDLE writer = OpenOther(game_, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
  EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
  if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
  Close(false);
}

TEST_F(FilePortTest, WhatIsNoRegularFileIsRefusedAndNothingIsCreated) {
  fs::create_directory(folder_ / "FOLDER");
  struct NameCase {
    const char* Name;
    PortOpenStatus Expected;
  };
  const NameCase cases[] = {
      {"MISSING.EXE", PortOpenMissing},
      {"NOFOLDER\\DUNE2.EXE", PortOpenMissing},
      {"FOLDER", PortOpenFolder},
      {"NUL", PortOpenDevice},
  };
  for (const NameCase& c : cases) {
    // Both accesses must give the same answer; the edit matters most for the missing names, where
    // an open that may create would leave a file behind.
    for (PortFileAccess access : {PortFileEdit, PortFileReadShared}) {
      EXPECT_EQ(Open(c.Name, access), c.Expected) << c.Name;
      if (open_) Close(false);
    }
  }
  EXPECT_FALSE(fs::exists(folder_ / "MISSING.EXE"));
  EXPECT_TRUE(fs::is_directory(folder_ / "FOLDER"));
}

TEST_F(FilePortTest, TheNameStillNamesTheFileUntilItNamesAnotherOrNone) {
  ASSERT_EQ(Open("DUNE2.EXE", PortFileEdit), PortOpenDone);
  bool same = false;
  EXPECT_EQ(PortFileStillNamed(&same), 0);
  EXPECT_TRUE(same);
  // The name was relative: in another folder it names another file, or nothing.
  fs::create_directory(folder_ / "OTHER");
  // The copy has the same name, size and bytes as the open file, so comparing contents could not
  // tell them apart; the answer must come from the file's identity.
  Write(folder_ / "OTHER" / "DUNE2.EXE", {1, 2, 3, 4, 5, 6, 7, 8});
  fs::current_path(folder_ / "OTHER");
  EXPECT_EQ(PortFileStillNamed(&same), 0);
  EXPECT_FALSE(same);
  fs::remove(folder_ / "OTHER" / "DUNE2.EXE");
  // Set to true again so that the call itself has to store false; the value left from the check
  // above would pass by itself. A name that leads nowhere is an answer, not an error.
  same = true;
  EXPECT_EQ(PortFileStillNamed(&same), 0);
  EXPECT_FALSE(same);
  fs::current_path(folder_);
  Close(false);
}

}  // namespace

namespace {

// The side file of the rollback journal: created only anew, read back whole, its size told
// when it is larger than asked, removed (a second removal is no error); the game file's
// identity is the same through any name.
TEST_F(FilePortTest, ASideFileIsCreatedAnewReadBackAndRemoved) {
  const char* side = "DUNE2.EXE.velloran-journal";
  // The zero in the middle shows that the length counts, not a terminator.
  const unsigned char bytes[] = {'j', 0, 'r', 'n', 'l'};
  ASSERT_EQ(PortSideFileCreate(side), 0);
  EXPECT_EQ(PortSideFileWrite(bytes, 5), 0);
  EXPECT_EQ(PortSideFileSync(), 0);
  EXPECT_EQ(PortSideFileClose(), 0);
  EXPECT_NE(PortSideFileCreate(side), 0);  // it exists
  // Its own access list gives no one but the user, the system and the administrators any
  // access, whatever the folder would hand down (under wine: no entry for Everyone).
  EXPECT_FALSE(EveryoneHasAccess(folder_ / side));
  EXPECT_EQ(PortSyncFolderOf(side), 0);
  // The side file exists at this point: PortSideFileCreate refuses it, but PortSideFileCreatable
  // still answers 0. A missing folder makes it fail.
  EXPECT_EQ(PortSideFileCreatable(side), 0);
  EXPECT_NE(PortSideFileCreatable("NOFOLDER\\DUNE2.EXE.velloran-journal"), 0);
  unsigned char back[8] = {};
  int got = 0;
  PortSideFacts facts;
  EXPECT_EQ(PortSideFileRead(side, back, 8, &got, &facts), 0);
  EXPECT_EQ(facts.Kind, PortSideTrusted);
  ASSERT_EQ(got, 5);
  EXPECT_EQ(std::vector<unsigned char>(back, back + 5),
            std::vector<unsigned char>(bytes, bytes + 5));
  EXPECT_EQ(PortSideFileRead(side, back, 3, &got, &facts), 0);
  // With a capacity of 3 and five bytes in the file, the count is the capacity plus one, not the
  // file's size. A caller tells a file that is too large by a count above its capacity.
  EXPECT_EQ(got, 4);  // larger than the capacity
  EXPECT_EQ(PortSideFileRemove(side), 0);
  EXPECT_EQ(PortSideFileRemove(side), 0);
  // An absent side file is no error: the call returns 0 and the kind alone tells it, so callers
  // must look at both.
  EXPECT_EQ(PortSideFileRead(side, back, 8, &got, &facts), 0);
  EXPECT_EQ(facts.Kind, PortSideAbsent);
  EXPECT_FALSE(fs::exists(folder_ / side));

  uint64_t volume = 0, index = 0, volumeAgain = 0, indexAgain = 0;
  ASSERT_EQ(Open("DUNE2.EXE", PortFileReadShared), PortOpenDone);
  EXPECT_EQ(PortFileIdentity(&volume, &index), 0);
  int64_t names = 0;
  EXPECT_EQ(PortFileNames(&names), 0);
  // The count of hard links: one while the file has no second name.
  EXPECT_EQ(names, 1);
  Close(false);
  // The same file by its full path instead of the relative name; volume and index must match those
  // of the first open.
  ASSERT_EQ(Open((folder_ / "DUNE2.EXE").string(), PortFileReadShared), PortOpenDone);
  EXPECT_EQ(PortFileIdentity(&volumeAgain, &indexAgain), 0);
  Close(false);
  EXPECT_EQ(volume, volumeAgain);
  EXPECT_EQ(index, indexAgain);
}

// What is no regular file of one name that only its owner may write, at a side file's name,
// is told by its kind and never read.
TEST_F(FilePortTest, ASideFileNameHoldingAnythingElseIsToldAndNotRead) {
  fs::create_directory(folder_ / "FOLDER");
  Write(folder_ / "ONE", {'h', 'i'});
  // A second hard link gives the one file two names, so reading it as ONE must already report
  // PortSideManyNames.
  ASSERT_TRUE(CreateHardLinkW((folder_ / "TWO").c_str(), (folder_ / "ONE").c_str(), nullptr));
  struct SideCase {
    const char* Name;
    PortSideKind Expected;
  };
  // A file whose access list lets everyone write it, as another user can set on a journal
  // they made, or a folder others may write in can hand down.
  PSECURITY_DESCRIPTOR everyone = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
      L"D:P(A;;FA;;;WD)", SDDL_REVISION_1, &everyone, nullptr));
  BOOL present = FALSE, defaulted = FALSE;
  PACL list = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorDacl(everyone, &present, &list, &defaulted));
  // WRITE_DAC is needed to replace the access list below. The handle shares nothing, so it has to
  // be closed before the port looks at the file.
  HANDLE shared = CreateFileW((folder_ / "SHARED").c_str(), GENERIC_WRITE | WRITE_DAC, 0, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(shared, INVALID_HANDLE_VALUE);
  // The protected flag keeps entries inherited from the folder out, so the outcome does not depend
  // on where the temporary folder lies.
  EXPECT_EQ(SetSecurityInfo(shared, SE_FILE_OBJECT,
                            DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                            nullptr, nullptr, list, nullptr),
            static_cast<DWORD>(ERROR_SUCCESS));
  CloseHandle(shared);
  // The list passed above lies inside this descriptor, so it is freed only after the list has been
  // set.
  LocalFree(everyone);
  const SideCase cases[] = {
      {"FOLDER", PortSideFolder}, {"ONE", PortSideManyNames}, {"SHARED", PortSideOthersWrite}};
  for (const SideCase& c : cases) {
    unsigned char back[8] = {};
    // Starts at -1 so that the 0 expected below must have been stored by the call.
    int got = -1;
    PortSideFacts facts;
    EXPECT_EQ(PortSideFileRead(c.Name, back, 8, &got, &facts), 0) << c.Name;
    EXPECT_EQ(facts.Kind, c.Expected) << c.Name;
    EXPECT_EQ(got, 0) << c.Name;
  }
}

// A write the system stops short, or that fails after a part went out, leaves the old bytes.
BOOL WINAPI WriteOneByteThenFail(HANDLE file, LPCVOID bytes, DWORD count, LPDWORD written,
                                 LPOVERLAPPED at) {
  // Lives across calls: odd calls write at most one byte, even calls fail with a full disk. A
  // four-byte write thus gets its first byte out and fails on the next try.
  static int calls = 0;
  if (++calls % 2 == 0) {
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
  }
  return WriteFile(file, bytes, count < 1 ? count : 1, written, at);
}

BOOL WINAPI WriteNothing(HANDLE, LPCVOID, DWORD, LPDWORD written, LPOVERLAPPED) {
  *written = 0;
  // Reports success with a count of zero. A caller that looked only at the result would take the
  // write for done, and one that simply retried would never end.
  return TRUE;
}

// Writing AA BB CC DD at position 2 with the first fault puts AA over the 3 before the failure, so
// the file passes through 1 2 AA 4 and must end as 1 2 3 4 again. With the second fault nothing is
// changed, but the write must still report an error.
TEST_F(FilePortTest, AWriteCutShortPutsTheOldBytesBack) {
  struct Fault {
    const char* Name;
    WriteFileFunction Call;
    int Expected;
  };
  const Fault faults[] = {{"one byte, then a failure", WriteOneByteThenFail, ERROR_DISK_FULL},
                          {"nothing written", WriteNothing, ERROR_DISK_FULL}};
  for (const Fault& fault : faults) {
    ASSERT_EQ(Open("DUNE2.EXE", PortFileEdit), PortOpenDone);
    const unsigned char value[] = {0xAA, 0xBB, 0xCC, 0xDD};
    GameFileWriteCall = fault.Call;
    EXPECT_EQ(PortFileWrite(2, value, 4), fault.Expected) << fault.Name;
    // The hook is shared by the whole program, so it is put back before anything else writes. The
    // check above is an EXPECT, which goes on after a failure and so cannot skip this line.
    GameFileWriteCall = WriteFile;
    Close(true);
    EXPECT_EQ(Bytes(game_), (std::vector<unsigned char>{1, 2, 3, 4, 5, 6, 7, 8})) << fault.Name;
  }
}

}  // namespace

namespace {

// The named input of a command-line mode: its size told beforehand, read in pieces to its
// end; a missing name and a folder do not open.
TEST_F(FilePortTest, ANamedInputIsReadToItsEndAndAFolderIsNone) {
  // Larger than one piece and than 64 KiB: at 4096 bytes a read it takes at least 18 reads, the
  // last of at most 368 bytes. The pattern repeats every 251 bytes, which does not divide 4096, so
  // a piece lost or read twice shows.
  std::vector<unsigned char> text(70000);
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<unsigned char>(i % 251);
  Write(folder_ / "mod.csv", text);
  int64_t size = 0;
  ASSERT_EQ(PortInputOpen("mod.csv", &size), 0);
  EXPECT_EQ(size, 70000);
  std::vector<unsigned char> back;
  unsigned char piece[4096];
  // Starts at 1 only to enter the loop; a read of 0 bytes marks the end, while an error stops the
  // test at the ASSERT.
  for (int got = 1; got > 0;) {
    ASSERT_EQ(PortInputRead(piece, sizeof piece, &got), 0);
    back.insert(back.end(), piece, piece + got);
  }
  PortInputClose();
  EXPECT_EQ(back, text);
  EXPECT_NE(PortInputOpen("none.csv", &size), 0);
  fs::create_directory(folder_ / "folder.csv");
  EXPECT_NE(PortInputOpen("folder.csv", &size), 0);
}

}  // namespace
