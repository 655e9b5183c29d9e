// The game file on Windows. Opened with share mode 0 for editing: the open fails while any
// other handle to the file exists, and while the editor holds it nobody else can open it,
// rename it or delete it. Reads and writes go to explicit offsets.

#include <windows.h>
// aclapi.h needs the types of windows.h first.
#include <aclapi.h>

#include <cstring>
#include <cwchar>

#include "file_windows_write.hpp"
#include "side_file_access.hpp"
#include "velloran/port/file_port.hpp"
#include "velloran/text.hpp"

WriteFileFunction GameFileWriteCall = WriteFile;

namespace {

HANDLE GameFile = INVALID_HANDLE_VALUE;
wchar_t GameName[MAX_PATH * 4];

// The name in UTF-16. Names are UTF-8, as PortArguments gives the command line.
bool WideName(const char* name, wchar_t* wide, int capacity) {
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, wide, capacity) > 0;
}

PortOpenStatus OpenStatusOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_DIRECTORY:
      return PortOpenMissing;
    case ERROR_ACCESS_DENIED:
      return PortOpenDenied;
    case ERROR_WRITE_PROTECT:
      return PortOpenReadOnly;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return PortOpenInUse;
    default:
      return PortOpenFailed;
  }
}

bool SameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

OVERLAPPED At(int64_t position) {
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(static_cast<uint64_t>(position) & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(position) >> 32);
  return at;
}

int LastError() {
  DWORD error = GetLastError();
  return error != 0 ? static_cast<int>(error) : static_cast<int>(ERROR_GEN_FAILURE);
}

// Calls each with every entry that the pattern finds, until it returns false. Returns 0 or the
// search's error code; a pattern that finds nothing is no error.
template <typename Each>
int ForEachFound(const wchar_t* pattern, Each each) {
  WIN32_FIND_DATAW found;
  HANDLE search =
      FindFirstFileExW(pattern, FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? 0 : static_cast<int>(error);
  }
  int error = 0;
  while (each(found)) {
    if (FindNextFileW(search, &found)) continue;
    if (GetLastError() != ERROR_NO_MORE_FILES) error = static_cast<int>(GetLastError());
    break;
  }
  FindClose(search);
  return error;
}

// Whether the name's folder holds two or more files whose names equal its last part without
// regard to case, none of them exactly. A case-sensitive folder (wine on a Unix folder, a
// Windows folder with case sensitivity on) can, and an open by such a name picks any one of
// them; a Unix system would find none, so the name is taken as naming no file.
bool AmbiguousCase(const wchar_t* name) {
  const wchar_t* last = name;
  for (const wchar_t* c = name; *c != L'\0'; ++c)
    if (*c == L'\\' || *c == L'/' || *c == L':') last = c + 1;
  if (*last == L'\0' || wcspbrk(last, L"*?") != nullptr) return false;
  size_t folder = static_cast<size_t>(last - name);
  if (folder + 2 > MAX_PATH * 4) return false;
  wchar_t pattern[MAX_PATH * 4];
  wmemcpy(pattern, name, folder);
  pattern[folder] = L'*';
  pattern[folder + 1] = L'\0';
  int candidates = 0;
  bool exact = false;
  ForEachFound(pattern, [&](const WIN32_FIND_DATAW& found) {
    if (CompareStringOrdinal(found.cFileName, -1, last, -1, TRUE) != CSTR_EQUAL) return true;
    ++candidates;
    if (wcscmp(found.cFileName, last) == 0) exact = true;
    return true;
  });
  return candidates > 1 && !exact;
}

}  // namespace

PortOpenStatus PortFileOpen(const char* name, PortFileAccess access) {
  if (!WideName(name, GameName, MAX_PATH * 4)) return PortOpenMissing;
  if (AmbiguousCase(GameName)) return PortOpenMissing;
  // A folder cannot be opened without backup semantics and would say "access denied".
  DWORD attributes = GetFileAttributesW(GameName);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return PortOpenFolder;
  bool edit = access == PortFileEdit;
  DWORD rights = edit ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
  DWORD share = edit ? 0 : FILE_SHARE_READ;
  HANDLE file =
      CreateFileW(GameName, rights, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return OpenStatusOf(GetLastError());
  // A device name (CON, NUL, COM1) or a pipe opens something that is no file on a disk.
  DWORD type = GetFileType(file);
  if (type != FILE_TYPE_DISK) {
    CloseHandle(file);
    return type == FILE_TYPE_CHAR   ? PortOpenDevice
           : type == FILE_TYPE_PIPE ? PortOpenFifo
                                    : PortOpenNotRegular;
  }
  GameFile = file;
  return PortOpenDone;
}

int PortFileRead(int64_t position, unsigned char* bytes, int count, int* got) {
  *got = 0;
  OVERLAPPED at = At(position);
  DWORD read = 0;
  if (!ReadFile(GameFile, bytes, static_cast<DWORD>(count), &read, &at)) {
    if (GetLastError() == ERROR_HANDLE_EOF) return 0;
    return LastError();
  }
  *got = static_cast<int>(read);
  return 0;
}

namespace {

// Writes count bytes at position in as many calls as the system takes; *done is how many went
// out. Returns 0 or an error code.
int WriteAt(int64_t position, const unsigned char* bytes, int count, int* done) {
  *done = 0;
  while (*done < count) {
    OVERLAPPED at = At(position + *done);
    DWORD written = 0;
    if (!GameFileWriteCall(GameFile, bytes + *done, static_cast<DWORD>(count - *done), &written,
                           &at))
      return LastError();
    if (written == 0) return static_cast<int>(ERROR_DISK_FULL);
    *done += static_cast<int>(written);
  }
  return 0;
}

}  // namespace

int PortFileWrite(int64_t position, const unsigned char* bytes, int count) {
  // The bytes the write replaces, kept in case it stops short: a value is at most four bytes;
  // a longer write than this is refused.
  unsigned char old[64];
  if (count <= 0 || count > static_cast<int>(sizeof old)) return ERROR_INVALID_PARAMETER;
  int got = 0;
  if (int error = PortFileRead(position, old, count, &got)) return error;
  int done = 0;
  int error = WriteAt(position, bytes, count, &done);
  if (error == 0 || done == 0) return error;
  // Cut short: the bytes it changed lie below the point that failed, so putting them back
  // grows nothing, and the file holds the old value, never a mix.
  int undone = 0;
  WriteAt(position, old, done < got ? done : got, &undone);
  return error;
}

int PortFileSize(int64_t* size) {
  LARGE_INTEGER length;
  if (!GetFileSizeEx(GameFile, &length)) return LastError();
  *size = length.QuadPart;
  return 0;
}

// Opened for its attributes only, the name's file can be looked at even while the game file
// is held with share mode 0.
int PortFileStillNamed(bool* same) {
  *same = false;
  BY_HANDLE_FILE_INFORMATION held;
  if (!GetFileInformationByHandle(GameFile, &held)) return LastError();
  HANDLE named = CreateFileW(GameName, FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (named == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    bool gone = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    return gone ? 0 : static_cast<int>(error);
  }
  BY_HANDLE_FILE_INFORMATION found;
  bool read = GetFileInformationByHandle(named, &found) != 0;
  int error = read ? 0 : LastError();
  CloseHandle(named);
  if (read) *same = SameFile(held, found);
  return error;
}

int PortFileSync() {
  return FlushFileBuffers(GameFile) ? 0 : LastError();
}

int PortFileClose(bool wroteAnything) {
  HANDLE file = GameFile;
  GameFile = INVALID_HANDLE_VALUE;
  int error = 0;
  if (!FlushFileBuffers(file) && wroteAnything) error = LastError();
  if (!CloseHandle(file) && error == 0) error = LastError();
  return error;
}

int PortFileIdentity(uint64_t* volume, uint64_t* index) {
  BY_HANDLE_FILE_INFORMATION held;
  if (!GetFileInformationByHandle(GameFile, &held)) return LastError();
  *volume = held.dwVolumeSerialNumber;
  *index = static_cast<uint64_t>(held.nFileIndexHigh) << 32 | held.nFileIndexLow;
  return 0;
}

int PortFileNames(int64_t* names) {
  BY_HANDLE_FILE_INFORMATION held;
  if (!GetFileInformationByHandle(GameFile, &held)) return LastError();
  *names = held.nNumberOfLinks;
  return 0;
}

int PortFileNamedByLink(bool* link) {
  DWORD attributes = GetFileAttributesW(GameName);
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastError();
  *link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  return 0;
}

int PortFileTruncate(int64_t size) {
  FILE_END_OF_FILE_INFO end = {};
  end.EndOfFile.QuadPart = size;
  if (!SetFileInformationByHandle(GameFile, FileEndOfFileInfo, &end, sizeof end))
    return LastError();
  return 0;
}

namespace {

HANDLE SideFile = INVALID_HANDLE_VALUE;

// The owner of the file a handle holds, copied into sid (SECURITY_MAX_SID_SIZE bytes); false
// when the file system keeps none (FAT) or the system will not tell.
bool OwnerOf(HANDLE handle, unsigned char* sid) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                      nullptr, &descriptor) != ERROR_SUCCESS)
    return false;
  bool copied = owner != nullptr && CopySid(SECURITY_MAX_SID_SIZE, sid, owner) != 0;
  LocalFree(descriptor);
  return copied;
}

// What lies at a side file's name, looked at through a handle that opens a reparse point (a
// symbolic link, a junction) itself rather than what it leads to. Its owner must be the game
// file's or the user running, and its access list must let no one else write it, where the
// file system keeps owners and access lists.
PortSideKind KindOf(HANDLE file, const BY_HANDLE_FILE_INFORMATION& facts, bool* ownedByUser) {
  *ownedByUser = true;
  if ((facts.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return PortSideLink;
  if ((facts.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return PortSideFolder;
  if (GetFileType(file) != FILE_TYPE_DISK) return PortSideSpecial;
  if (facts.nNumberOfLinks != 1) return PortSideManyNames;
  unsigned char owner[SECURITY_MAX_SID_SIZE];
  if (!OwnerOf(file, owner)) return PortSideTrusted;
  *ownedByUser = RunningUserIs(owner);
  unsigned char gameOwner[SECURITY_MAX_SID_SIZE];
  bool gameOwners = GameFile != INVALID_HANDLE_VALUE && OwnerOf(GameFile, gameOwner) &&
                    EqualSid(gameOwner, owner) != 0;
  if (!*ownedByUser && !gameOwners) return PortSideOtherOwner;
  return OthersMayWrite(file, owner) ? PortSideOthersWrite : PortSideTrusted;
}

}  // namespace

int PortSideFileCreate(const char* name) {
  wchar_t wide[MAX_PATH * 4];
  if (!WideName(name, wide, MAX_PATH * 4)) return ERROR_INVALID_NAME;
  // CREATE_NEW fails on anything at the name, a link included, and never follows one. The
  // journal's own access list lets no one else write it, whoever may write in its folder.
  SECURITY_ATTRIBUTES access{sizeof access, NewSideFileDescriptor(), FALSE};
  HANDLE file =
      CreateFileW(wide, GENERIC_WRITE, 0, &access, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD error = file == INVALID_HANDLE_VALUE ? GetLastError() : 0;
  LocalFree(access.lpSecurityDescriptor);
  // A share that takes no access list with a new file still takes the file: it then has its
  // folder's list, as every file there has.
  if (error == ERROR_INVALID_SECURITY_DESCR || error == ERROR_NOT_SUPPORTED ||
      error == ERROR_PRIVILEGE_NOT_HELD) {
    file = CreateFileW(wide, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    error = file == INVALID_HANDLE_VALUE ? GetLastError() : 0;
  }
  if (file == INVALID_HANDLE_VALUE) return error != 0 ? static_cast<int>(error) : LastError();
  SideFile = file;
  return 0;
}

int PortSideFileWrite(const unsigned char* bytes, int count) {
  while (count > 0) {
    DWORD written = 0;
    if (!WriteFile(SideFile, bytes, static_cast<DWORD>(count), &written, nullptr))
      return LastError();
    if (written == 0) return ERROR_WRITE_FAULT;
    bytes += written;
    count -= static_cast<int>(written);
  }
  return 0;
}

int PortSideFileSync() {
  return FlushFileBuffers(SideFile) ? 0 : LastError();
}

int PortSideFileClose() {
  HANDLE file = SideFile;
  SideFile = INVALID_HANDLE_VALUE;
  if (file != INVALID_HANDLE_VALUE && !CloseHandle(file)) return LastError();
  return 0;
}

int PortSideFileRead(const char* name, unsigned char* bytes, int capacity, int* got,
                     PortSideFacts* facts) {
  *got = 0;
  *facts = PortSideFacts{};
  wchar_t wide[MAX_PATH * 4];
  if (!WideName(name, wide, MAX_PATH * 4)) return 0;
  HANDLE file = CreateFileW(wide, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? 0
                                                                          : static_cast<int>(error);
  }
  BY_HANDLE_FILE_INFORMATION held;
  int error = GetFileInformationByHandle(file, &held) ? 0 : LastError();
  if (error == 0) {
    facts->Kind = KindOf(file, held, &facts->OwnedByUser);
  }
  while (error == 0 && facts->Kind == PortSideTrusted && *got <= capacity) {
    unsigned char extra;
    unsigned char* into = *got < capacity ? bytes + *got : &extra;
    DWORD room = *got < capacity ? static_cast<DWORD>(capacity - *got) : 1;
    DWORD read = 0;
    if (!ReadFile(file, into, room, &read, nullptr)) {
      error = LastError();
      break;
    }
    if (read == 0) break;
    *got += static_cast<int>(read);
  }
  CloseHandle(file);
  return error;
}

int PortSideFileRemove(const char* name) {
  wchar_t wide[MAX_PATH * 4];
  if (!WideName(name, wide, MAX_PATH * 4)) return ERROR_INVALID_NAME;
  if (DeleteFileW(wide)) return 0;
  DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND ? 0 : static_cast<int>(error);
}

// Whether the folder takes a new file is only known by making one, which this must not do; a
// read-only attribute on a folder means nothing on Windows, so a missing folder is all that is
// told here.
int PortSideFileCreatable(const char* name) {
  wchar_t wide[MAX_PATH * 4];
  if (!WideName(name, wide, MAX_PATH * 4)) return ERROR_INVALID_NAME;
  wchar_t* last = wide;
  for (wchar_t* c = wide; *c != L'\0'; ++c)
    if (*c == L'\\' || *c == L'/' || *c == L':') last = c + 1;
  if (last == wide) return 0;
  wchar_t kept = *last;
  *last = L'\0';
  DWORD attributes = GetFileAttributesW(wide);
  *last = kept;
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastError();
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? 0 : static_cast<int>(ERROR_DIRECTORY);
}

// NTFS keeps its folder entries in its own journal; a folder cannot be flushed as a file can.
int PortSyncFolderOf(const char*) {
  return 0;
}

namespace {

HANDLE InputFile = INVALID_HANDLE_VALUE;

}  // namespace

int PortFolderFind(const char* name, bool* exact, void (*found)(const char* match, void* context),
                   void* context) {
  // Names are case-blind here, so only the listing shows the case a name is written in.
  *exact = false;
  size_t length = std::strlen(name);
  return ForEachFound(L"*", [&](const WIN32_FIND_DATAW& entry) {
    char utf8[MAX_PATH * 4];
    if (WideCharToMultiByte(CP_UTF8, 0, entry.cFileName, -1, utf8, sizeof utf8, nullptr, nullptr) <=
        0)
      return true;
    if (std::strcmp(utf8, name) == 0) {
      *exact = true;
      return false;
    }
    if (std::strlen(utf8) == length && SameIgnoringCase(utf8, name, static_cast<int>(length)))
      found(utf8, context);
    return true;
  });
}

int PortInputOpen(const char* name, int64_t* size) {
  *size = -1;
  wchar_t wide[MAX_PATH * 4];
  if (!WideName(name, wide, MAX_PATH * 4)) return ERROR_INVALID_NAME;
  // Others may go on reading and writing it; a folder does not open without backup semantics.
  HANDLE file = CreateFileW(wide, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastError();
  LARGE_INTEGER bytes;
  if (GetFileType(file) == FILE_TYPE_DISK && GetFileSizeEx(file, &bytes))
    *size = static_cast<int64_t>(bytes.QuadPart);
  InputFile = file;
  return 0;
}

int PortInputRead(unsigned char* bytes, int count, int* got) {
  *got = 0;
  DWORD read = 0;
  if (!ReadFile(InputFile, bytes, static_cast<DWORD>(count), &read, nullptr))
    // A pipe whose writer has closed it is at its end.
    return GetLastError() == ERROR_BROKEN_PIPE ? 0 : LastError();
  *got = static_cast<int>(read);
  return 0;
}

void PortInputClose() {
  if (InputFile != INVALID_HANDLE_VALUE) CloseHandle(InputFile);
  InputFile = INVALID_HANDLE_VALUE;
}
