// Byte-level access to the game file; nothing is cached.
#pragma once

#include <cstdint>

bool OpenGameFile(const char* name);
void CloseGameFile();
unsigned char ReadByte(int32_t position);
void WriteByte(int32_t position, unsigned char value);
// Moves a 4-byte little-endian value between the file and RefBytes (most significant first).
void ReadRefBytes(int32_t position);
void WriteRefBytes(int32_t position);
// The current size of the open file in bytes, asked of the system at each call.
int64_t GameFileSize();
// Forces written bytes to the disk.
void SyncGameFile();
