// The file port in a web page: the game file is the bytes the page holds (Module.host.file).
// Reads copy from them. When the host writes back (the editor's runs), a write goes to the
// page, which orders it with its other changes, writes it through the file's handle if there
// is one and only then into the bytes, so a refused write-back leaves the page's bytes as
// they were; otherwise (the table runs) it goes straight into the bytes and the program does
// not wait for the page. Nothing can grow the file. The page guards the file on disk against
// other tabs and programs (docs/systems.md), so exclusive use needs no lock here.

#include <emscripten.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "velloran/port/file_port.hpp"

namespace {

// clang-format off
EM_JS(double, HostFileSize, (), { return Module.host.file ? Module.host.file.length : -1; });
EM_JS(int, HostFileRead, (double position, unsigned char* bytes, int count), {
  const file = Module.host.file;
  const part = file.subarray(position, Math.min(file.length, position + count));
  HEAPU8.set(part, bytes);
  return part.length;
});
EM_JS(bool, HostWritesBack, (), { return Module.host.writesBack; });
EM_ASYNC_JS(int, HostFileWriteBack, (double position, const unsigned char* bytes, int count), {
  return await Module.host.writeFile(position, HEAPU8.slice(bytes, bytes + count));
});
EM_JS(void, HostFileWrite, (double position, const unsigned char* bytes, int count), {
  Module.host.file.set(HEAPU8.subarray(bytes, bytes + count), position);
});
// clang-format on

}  // namespace

PortOpenStatus PortFileOpen(const char*, PortFileAccess) {
  return HostFileSize() < 0 ? PortOpenMissing : PortOpenDone;
}

int PortFolderFind(const char*, bool* exact, void (*)(const char*, void*), void*) {
  // The page's one file answers to every name.
  *exact = HostFileSize() >= 0;
  return 0;
}

int PortFileRead(int64_t position, unsigned char* bytes, int count, int* got) {
  *got = 0;
  if (count <= 0 || position >= static_cast<int64_t>(HostFileSize())) return 0;
  *got = HostFileRead(static_cast<double>(position), bytes, count);
  return 0;
}

int PortFileWrite(int64_t position, const unsigned char* bytes, int count) {
  if (position < 0 || position + count > static_cast<int64_t>(HostFileSize())) return EFBIG;
  if (HostWritesBack()) return HostFileWriteBack(static_cast<double>(position), bytes, count);
  HostFileWrite(static_cast<double>(position), bytes, count);
  return 0;
}

int PortFileSize(int64_t* size) {
  *size = static_cast<int64_t>(HostFileSize());
  return 0;
}

int PortFileStillNamed(bool* same) {
  *same = true;
  return 0;
}

// Each write-back has been committed by the time PortFileWrite returns.
int PortFileSync() {
  return 0;
}

int PortFileClose(bool) {
  return 0;
}

// The page's bytes have no identity beyond themselves: one file per run.
int PortFileIdentity(uint64_t* volume, uint64_t* index) {
  *volume = 0;
  *index = 0;
  return 0;
}

int PortFileNames(int64_t* names) {
  *names = 1;
  return 0;
}

int PortFileNamedByLink(bool* link) {
  *link = false;
  return 0;
}

// Nothing but this run changes the page's bytes, so their length never moves under a change.
int PortFileTruncate(int64_t) {
  return ENOTSUP;
}

// A page has no folder beside the file: a side file (the command line's rollback journal)
// lives in the run's memory only, long enough for the change it guards. The change itself is
// what the page commits through the file handle, whole, in one close().
namespace {

struct SideFile {
  std::string Name;
  std::string Bytes;
};
std::vector<SideFile> SideFiles;
SideFile* OpenSide = nullptr;

SideFile* FindSide(const char* name) {
  for (SideFile& side : SideFiles)
    if (side.Name == name) return &side;
  return nullptr;
}

}  // namespace

int PortSideFileCreate(const char* name) {
  if (FindSide(name) != nullptr) return EEXIST;
  SideFiles.push_back({name, {}});
  OpenSide = &SideFiles.back();
  return 0;
}

int PortSideFileWrite(const unsigned char* bytes, int count) {
  if (OpenSide == nullptr) return EBADF;
  OpenSide->Bytes.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
  return 0;
}

int PortSideFileSync() {
  return OpenSide == nullptr ? EBADF : 0;
}

int PortSideFileClose() {
  OpenSide = nullptr;
  return 0;
}

int PortSideFileRead(const char* name, unsigned char* bytes, int capacity, int* got,
                     PortSideFacts* facts) {
  const SideFile* side = FindSide(name);
  *facts = PortSideFacts{};
  *got = 0;
  if (side == nullptr) return 0;
  // Only this run writes the page's side files.
  facts->Kind = PortSideTrusted;
  facts->OwnedByUser = true;
  if (side->Bytes.size() > static_cast<size_t>(capacity)) {
    *got = capacity + 1;
    return 0;
  }
  std::memcpy(bytes, side->Bytes.data(), side->Bytes.size());
  *got = static_cast<int>(side->Bytes.size());
  return 0;
}

int PortSideFileRemove(const char* name) {
  for (size_t i = 0; i < SideFiles.size(); ++i) {
    if (SideFiles[i].Name != name) continue;
    if (OpenSide == &SideFiles[i]) OpenSide = nullptr;
    SideFiles.erase(SideFiles.begin() + static_cast<std::ptrdiff_t>(i));
    return 0;
  }
  return 0;
}

int PortSideFileCreatable(const char*) {
  return 0;
}

int PortSyncFolderOf(const char*) {
  return 0;
}
