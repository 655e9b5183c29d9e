// The game file, held open for exclusive use for the whole run and read and written at
// absolute positions through the platform's file port. Nothing is cached, so every value
// shown is the file's own; any failure on the open file ends the run with its error code.

#include "velloran/game_file.hpp"

#include "velloran/port/file_port.hpp"
#include "velloran/runtime_error.hpp"
#include "velloran/state.hpp"

namespace {

// Whether any byte was written during the run; a file system that cannot sync is no error
// at the close when nothing was.
bool WroteAnything = false;

void Check(int error) {
  if (error != 0) RuntimeError(error);
}

}  // namespace

PortOpenStatus OpenGameFileFor(const char* name, PortFileAccess access) {
  WroteAnything = false;
  return PortFileOpen(name, access);
}

bool OpenGameFile(const char* name) {
  return OpenGameFileFor(name, PortFileEdit) == PortOpenDone;
}

void CloseGameFile() {
  Check(PortFileClose(WroteAnything));
}

unsigned char ReadByte(int32_t position) {
  unsigned char b = 0;
  int got = 0;
  Check(PortFileRead(position, &b, 1, &got));
  return got == 1 ? b : 0;  // at or beyond the end nothing is transferred
}

void WriteByte(int32_t position, unsigned char value) {
  WriteBytes(position, &value, 1);
}

void WriteBytes(int32_t position, const unsigned char* bytes, int count) {
  if (count <= 0) return;  // nothing to write
  WroteAnything = true;
  Check(PortFileWrite(position, bytes, count));
}

void ReadRefBytes(int32_t position) {
  for (int i = 0; i < 4; ++i) RefBytes[i] = ReadByte(position + 3 - i);
}

void WriteRefBytes(int32_t position) {
  unsigned char bytes[4];
  for (int i = 0; i < 4; ++i) bytes[3 - i] = RefBytes[i];
  WriteBytes(position, bytes, 4);
}

int64_t GameFileSize() {
  int64_t size = 0;
  Check(PortFileSize(&size));
  return size;
}

bool GameFileStillNamed() {
  bool same = false;
  Check(PortFileStillNamed(&same));
  return same;
}

void SyncGameFile() {
  Check(PortFileSync());
}
