// The game file on Windows. Opened with share mode 0 for editing: the open fails while any
// other handle to the file exists, and while the editor holds it nobody else can open it,
// rename it or delete it. Reads and writes go to explicit offsets.

#include <windows.h>

#include <cwchar>

#include "velloran/port/file_port.hpp"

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
    case ERROR_WRITE_PROTECT:
      return PortOpenDenied;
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
  WIN32_FIND_DATAW found;
  HANDLE search =
      FindFirstFileExW(pattern, FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return false;
  int candidates = 0;
  bool exact = false;
  do {
    if (CompareStringOrdinal(found.cFileName, -1, last, -1, TRUE) != CSTR_EQUAL) continue;
    ++candidates;
    if (wcscmp(found.cFileName, last) == 0) exact = true;
  } while (FindNextFileW(search, &found));
  FindClose(search);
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
  // A device name (CON, NUL, COM1) opens something that is no file on a disk.
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    return PortOpenNotRegular;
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

int PortFileWrite(int64_t position, const unsigned char* bytes, int count) {
  OVERLAPPED at = At(position);
  DWORD written = 0;
  if (!WriteFile(GameFile, bytes, static_cast<DWORD>(count), &written, &at)) return LastError();
  return written == static_cast<DWORD>(count) ? 0 : static_cast<int>(ERROR_DISK_FULL);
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

namespace {

HANDLE SideFile = INVALID_HANDLE_VALUE;

}  // namespace

int PortSideFileCreate(const char* name) {
  wchar_t wide[MAX_PATH * 4];
  if (!WideName(name, wide, MAX_PATH * 4)) return ERROR_INVALID_NAME;
  HANDLE file =
      CreateFileW(wide, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastError();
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

int PortSideFileRead(const char* name, unsigned char* bytes, int capacity, int* got, bool* exists) {
  *got = 0;
  *exists = false;
  wchar_t wide[MAX_PATH * 4];
  if (!WideName(name, wide, MAX_PATH * 4)) return 0;
  HANDLE file = CreateFileW(wide, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? 0
                                                                          : static_cast<int>(error);
  }
  *exists = true;
  int error = 0;
  while (*got <= capacity) {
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

// NTFS keeps its folder entries in its own journal; a folder cannot be flushed as a file can.
int PortSyncFolderOf(const char*) {
  return 0;
}
