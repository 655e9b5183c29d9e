// Access to the game file through the platform's file port. Nothing is cached, and nothing
// here prints or ends the run: every operation on the open file returns a GameError, which
// the caller hands up to the editor's shell or the command line.
#pragma once

#include <cstdint>

#include "velloran/port/file_port.hpp"
#include "velloran/types.hpp"

// What failed; the system's error number comes with it.
enum GameErrorKind {
  GameFileOk,
  GameFileReadFailed,
  GameFileWriteFailed,
  GameFileSizeFailed,      // the size of the open file could not be asked for
  GameFileIdentityFailed,  // whether the name still names the open file could not be told
  GameFileSyncFailed,
  GameFileCloseFailed,
};

struct GameError {
  GameErrorKind Kind;
  int Code;  // the system's error number; 0 with GameFileOk
};

constexpr GameError NoGameError = {GameFileOk, 0};

inline bool Failed(GameError error) {
  return error.Kind != GameFileOk;
}

// Opens the game file for reading and writing, for exclusive use; true when it is open. Writes
// nothing on the screen: the caller tells the user about a failure.
bool OpenGameFile(const char* name);
// Opens the game file for the given use; says why an open failed.
PortOpenStatus OpenGameFileFor(const char* name, PortFileAccess access);
// What the last open of the run came to (PortOpenDone before any), so that a caller that only
// learnt true or false can say why later, once the screen is given back.
PortOpenStatus LastOpenStatus();
GameError CloseGameFile();
// Reads count bytes from position in as few calls as the system allows; bytes at or past the
// end of the file read as 0.
GameError ReadBytes(int32_t position, unsigned char* bytes, int count);
// Bytes that reads show in place of the file's own until the run ends: the old bytes that the
// put-back of a change cut short will restore, shown by a mode that only reads.
struct ReadOverlayRange {
  int32_t Position;
  int Count;  // 1 to RefWidth
  unsigned char Bytes[RefWidth];
};
constexpr int ReadOverlayMax = 4096;
void SetReadOverlay(const ReadOverlayRange* ranges, int count);
// Writes count bytes at position in one call, so that no reader sees a mixture.
GameError WriteBytes(int32_t position, const unsigned char* bytes, int count);
// The current size of the open file in bytes, asked of the system at each call.
GameError GameFileSize(int64_t* size);
// Whether the name the file was opened by still names it: not deleted, renamed away or
// replaced by another file.
GameError GameFileStillNamed(bool* same);
// Forces written bytes to the disk.
GameError SyncGameFile();
