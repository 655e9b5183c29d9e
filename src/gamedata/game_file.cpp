// The game file, held open for the whole run and read and written at absolute positions
// through the platform's file port. Nothing is cached, so every value shown is the file's
// own; a failure goes back to the caller with the system's error number.

#include "velloran/game_file.hpp"

#include "velloran/port/file_port.hpp"

namespace {

// Whether any byte was written during the run; a file system that cannot sync is no error
// at the close when nothing was.
bool WroteAnything = false;

ReadOverlayRange Overlay[ReadOverlayMax];
int OverlayCount = 0;

void ApplyOverlay(int32_t position, unsigned char* bytes, int count) {
  for (int r = 0; r < OverlayCount; ++r) {
    const ReadOverlayRange& range = Overlay[r];
    for (int i = 0; i < range.Count; ++i) {
      int64_t at = int64_t{range.Position} + i - position;
      if (at >= 0 && at < count) bytes[at] = range.Bytes[i];
    }
  }
}

PortOpenStatus LastOpen = PortOpenDone;

GameError Outcome(GameErrorKind kind, int code) {
  return code == 0 ? NoGameError : GameError{kind, code};
}

}  // namespace

PortOpenStatus OpenGameFileFor(const char* name, PortFileAccess access) {
  WroteAnything = false;
  LastOpen = PortFileOpen(name, access);
  return LastOpen;
}

PortOpenStatus LastOpenStatus() {
  return LastOpen;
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
  ApplyOverlay(position, bytes, count);
  return NoGameError;
}

void SetReadOverlay(const ReadOverlayRange* ranges, int count) {
  OverlayCount = count < ReadOverlayMax ? count : ReadOverlayMax;
  for (int r = 0; r < OverlayCount; ++r) Overlay[r] = ranges[r];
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
