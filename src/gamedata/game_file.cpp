// The game file, held open for the whole run and read and written at absolute positions
// through the platform's file port. Nothing is cached, so every value shown is the file's
// own; a failure goes back to the caller with the system's error number.

#include "velloran/game_file.hpp"

#include "velloran/port/file_port.hpp"

namespace {

// Whether any byte was written during the run; a file system that cannot sync is no error
// at the close when nothing was.
bool WroteAnything = false;

GameError Outcome(GameErrorKind kind, int code) {
  return code == 0 ? NoGameError : GameError{kind, code};
}

}  // namespace

PortOpenStatus OpenGameFileFor(const char* name, PortFileAccess access) {
  WroteAnything = false;
  return PortFileOpen(name, access);
}

bool OpenGameFile(const char* name) {
  return OpenGameFileFor(name, PortFileEdit) == PortOpenDone;
}

GameError CloseGameFile() {
  return Outcome(GameFileCloseFailed, PortFileClose(WroteAnything));
}

GameError ReadBytes(int32_t position, unsigned char* bytes, int count) {
  int done = 0;
  while (done < count) {
    int got = 0;
    int error = PortFileRead(int64_t{position} + done, bytes + done, count - done, &got);
    if (error != 0) return Outcome(GameFileReadFailed, error);
    if (got <= 0) break;  // at or beyond the end nothing is transferred
    done += got;
  }
  for (int i = done; i < count; ++i) bytes[i] = 0;
  return NoGameError;
}

GameError WriteBytes(int32_t position, const unsigned char* bytes, int count) {
  if (count <= 0) return NoGameError;  // nothing to write
  WroteAnything = true;
  return Outcome(GameFileWriteFailed, PortFileWrite(position, bytes, count));
}

GameError GameFileSize(int64_t* size) {
  *size = 0;
  return Outcome(GameFileSizeFailed, PortFileSize(size));
}

GameError GameFileStillNamed(bool* same) {
  *same = false;
  return Outcome(GameFileIdentityFailed, PortFileStillNamed(same));
}

GameError SyncGameFile() {
  return Outcome(GameFileSyncFailed, PortFileSync());
}
