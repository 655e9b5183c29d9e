// Who may write a side file (the journal) on Windows: the access list a new one is given, and
// the check of an existing one's, as the POSIX port asks of the mode bits.
#pragma once

#include <windows.h>

// Whether sid is the user running or the owner its new files get (an elevated run gives them
// to the administrators).
bool RunningUserIs(PSID sid);

// Whether the access list of the file a handle holds lets anyone write it but its owner, the
// user running, the system and the administrators. A file system that keeps no access lists
// (FAT) lets no one be told apart: false.
bool OthersMayWrite(HANDLE file, PSID owner);

// A security descriptor that gives the user running, the system and the administrators all
// access and inherits nothing from the folder; freed with LocalFree. Null when it cannot be
// made, and the new file then takes its folder's access list.
PSECURITY_DESCRIPTOR NewSideFileDescriptor();
