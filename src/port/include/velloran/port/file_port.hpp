// The game file as a platform provides it: one file open at a time, read and written at
// absolute positions. Every failure is reported as an error code (errno on POSIX,
// GetLastError on Windows); nothing here prints or exits.
#pragma once

#include <cstdint>

enum PortFileAccess {
  PortFileEdit,        // read and write, for exclusive use: refused while another holds it
  PortFileReadShared,  // read only, shared with other readers, refused while an editor holds it
};

// Why an open failed.
enum PortOpenStatus {
  PortOpenDone,
  PortOpenMissing,     // no such file
  PortOpenFolder,      // the name names a folder
  PortOpenNotRegular,  // the name names something that is no regular file (a FIFO, a device)
  PortOpenDenied,      // the user may not read or write it
  PortOpenInUse,       // another program holds it
  PortOpenFailed,      // any other failure
};

// Opens an existing regular file without creating, truncating or growing it.
PortOpenStatus PortFileOpen(const char* name, PortFileAccess access);
// Reads up to count bytes at position; *got is the number read (0 at or past the end).
// Returns 0 or an error code.
int PortFileRead(int64_t position, unsigned char* bytes, int count, int* got);
// Writes all count bytes at position in one call, so that an interruption leaves either
// the old bytes or the new ones. Returns 0 or an error code.
int PortFileWrite(int64_t position, const unsigned char* bytes, int count);
// The file's size now. Returns 0 or an error code.
int PortFileSize(int64_t* size);
// Whether the name the file was opened by still names the open file (not deleted, renamed
// away or replaced). Returns 0 or an error code.
int PortFileStillNamed(bool* same);
// Forces written data to the disk. Returns 0 or an error code.
int PortFileSync();
// Closes the file after forcing it to the disk. A file system that cannot sync is no error
// when nothing was written. Returns 0 or an error code.
int PortFileClose(bool wroteAnything);

// The open file's identity, the same whatever name leads to it: device and inode on POSIX,
// volume serial number and file index on Windows. Returns 0 or an error code.
int PortFileIdentity(uint64_t* volume, uint64_t* index);

// A side file beside the game file, such as the rollback journal of a change: one at a time,
// written in order from its start.
// Creates the file anew; fails (with the system's "exists" code) when it exists already.
// Returns 0 or an error code.
int PortSideFileCreate(const char* name);
// Appends all count bytes. Returns 0 or an error code.
int PortSideFileWrite(const unsigned char* bytes, int count);
// Forces the side file's bytes to the disk. Returns 0 or an error code.
int PortSideFileSync();
// Closes the side file. Returns 0 or an error code.
int PortSideFileClose();
// Reads a whole side file of up to capacity bytes into bytes; *exists is false when no file
// has the name; *got is capacity + 1 when the file is larger than capacity. Returns 0 or an
// error code.
int PortSideFileRead(const char* name, unsigned char* bytes, int capacity, int* got, bool* exists);
// Removes a side file; one already gone is no error. Returns 0 or an error code.
int PortSideFileRemove(const char* name);
// Forces the folder that holds name to the disk, so that a file created or removed in it
// stays so after a power loss. Returns 0 or an error code.
int PortSyncFolderOf(const char* name);
