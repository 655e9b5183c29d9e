// Byte-level access to the game file; nothing is cached.
#pragma once

#include <cstdint>

#include "velloran/port/file_port.hpp"

// Opens the game file for reading and writing, for exclusive use; true when it is open. Writes
// nothing on the screen: the caller tells the user about a failure.
bool OpenGameFile(const char* name);
// Opens the game file for the given use; says why an open failed.
PortOpenStatus OpenGameFileFor(const char* name, PortFileAccess access);
void CloseGameFile();
unsigned char ReadByte(int32_t position);
void WriteByte(int32_t position, unsigned char value);
// Writes count bytes at position in one call, so that no reader sees a mixture.
void WriteBytes(int32_t position, const unsigned char* bytes, int count);
// Moves a 4-byte little-endian value between the file and RefBytes (most significant first).
void ReadRefBytes(int32_t position);
// All four bytes go to the file in one write.
void WriteRefBytes(int32_t position);
// The current size of the open file in bytes, asked of the system at each call.
int64_t GameFileSize();
// Whether the name the file was opened by still names it: not deleted, renamed away or
// replaced by another file.
bool GameFileStillNamed();
// Forces written bytes to the disk.
void SyncGameFile();
