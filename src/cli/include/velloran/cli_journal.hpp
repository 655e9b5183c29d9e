// The rollback journal of a change to the game file: before the first byte of a change is
// written, the old bytes of every value it changes, with the file's identity and size, go to
// <file>.velloran-journal beside it and are forced to the disk; the journal is removed once
// the change is on the disk. A journal found later means the change was cut short (a kill,
// a crash, a power loss): its old bytes are put back before anything else is done.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct JournalEntry {
  int32_t Offset;
  int Width;
  unsigned char Old[4];  // in file order
};

std::string JournalName(const std::string& gameFile);

// Writes and syncs the journal for the open game file, and syncs its folder. Returns 0 or an
// error code; on failure no journal is left behind.
int WriteJournal(const std::string& gameFile, const std::vector<JournalEntry>& entries);
// Removes the journal and syncs its folder. Returns 0 or an error code.
int RemoveJournal(const std::string& gameFile);

// Looks for a journal of the game file before a mode (the editor included) uses the file, and
// puts its old bytes back, saying so on standard error; an incomplete journal (cut short
// before any byte of the file was written) is removed, and that is said too. Returns -1 when
// the mode may go on, or the exit code: 1 when the journal is for another file, or the file
// cannot be opened or written to put the bytes back.
int RecoverInterruptedChange(const std::string& gameFile);
