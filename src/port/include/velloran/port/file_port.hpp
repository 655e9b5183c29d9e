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
  PortOpenFifo,        // the name names a FIFO (a named pipe)
  PortOpenDevice,      // the name names a device
  PortOpenSocket,      // the name names a socket
  PortOpenNotRegular,  // the name names something else that is no regular file
  PortOpenDenied,      // the user may not read or write it
  PortOpenReadOnly,    // the file lies on a file system mounted read-only, and is to be written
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
// How many names (hard links) the open file has. Returns 0 or an error code.
int PortFileNames(int64_t* names);
// Whether the name the file was opened by is a symbolic link (on Windows a reparse point)
// rather than the file's own entry. Returns 0 or an error code.
int PortFileNamedByLink(bool* link);
// Cuts the open file to size bytes; only ever used to take back what a write of this run
// added past an end that another program moved. Returns 0 or an error code.
int PortFileTruncate(int64_t size);

// A side file beside the game file, such as the rollback journal of a change: one at a time,
// written in order from its start, readable and writable by its owner only. A name too long
// for the system's path limit works as long as its last part fits.
// Creates the file anew, never through a symbolic link; fails (with the system's "exists"
// code) when anything has the name already. Returns 0 or an error code.
int PortSideFileCreate(const char* name);
// Appends all count bytes. Returns 0 or an error code.
int PortSideFileWrite(const unsigned char* bytes, int count);
// Forces the side file's bytes to the disk. Returns 0 or an error code.
int PortSideFileSync();
// Closes the side file. Returns 0 or an error code.
int PortSideFileClose();

// What lies at a side file's name. Only a PortSideTrusted file is ever opened and read; the
// game file must be open, as its owner is one of those a side file may belong to.
enum PortSideKind {
  PortSideAbsent,       // nothing has the name
  PortSideTrusted,      // a regular file with one name, owned by the game file's owner or the
                        // user running, writable by no one else: read
  PortSideLink,         // a symbolic link (on Windows a reparse point): not followed
  PortSideFolder,       // a directory
  PortSideSpecial,      // a FIFO, a device or a socket
  PortSideManyNames,    // a regular file with more than one name (a hard link)
  PortSideOtherOwner,   // a regular file of another user
  PortSideOthersWrite,  // a regular file that its group or others may write
};
struct PortSideFacts {
  PortSideKind Kind = PortSideAbsent;
  bool OwnedByUser = false;  // the user running owns it
};
// Looks at what has the name without following a link, and reads a trusted file whole, up to
// capacity bytes, into bytes; *got is capacity + 1 when it is larger. Returns 0 or an error
// code.
int PortSideFileRead(const char* name, unsigned char* bytes, int capacity, int* got,
                     PortSideFacts* facts);
// Removes a side file; one already gone is no error. Returns 0 or an error code.
int PortSideFileRemove(const char* name);
// Whether a side file of that name could be created now: its folder exists and this user may
// create files in it on a writable file system. Creates nothing. Returns 0 or an error code.
int PortSideFileCreatable(const char* name);
// Forces the folder that holds name to the disk, so that a file created or removed in it
// stays so after a power loss. Returns 0 or an error code.
int PortSyncFolderOf(const char* name);

// Looks in the current folder for what is named name (a last part, in UTF-8) in any case of
// its ASCII letters, as a system that never told cases apart would find it. *exact tells that
// something has the name exactly, or may have it where the system cannot tell (where that is
// known without a listing, the folder, which may not be listable, is not listed); otherwise
// found is called with the name of each entry that equals it but for case. Returns 0 or the
// listing's error code (the names found before it stand).
int PortFolderFind(const char* name, bool* exact, void (*found)(const char* match, void* context),
                   void* context);

// The named input of a command-line mode (a mod file, a base), read once from its start to
// its end: a regular file, or anything else that reads as a stream (a pipe by name); never a
// folder. One at a time.
// Opens it for reading only; *size is its size where the system knows it beforehand (a
// regular file), -1 otherwise. Returns 0 or an error code.
int PortInputOpen(const char* name, int64_t* size);
// Reads up to count bytes on from the last; *got is 0 at the end. Returns 0 or an error code.
int PortInputRead(unsigned char* bytes, int count, int* got);
// Closes the input.
void PortInputClose();
