// The rollback journal of a change to the game file: before the first byte of a change is
// written, the old and the new bytes of every value it changes, with the file's identity and
// size, go to <file>.velloran-journal beside it and are forced to the disk; the journal is
// removed once the change is on the disk. A journal found later means the change was cut
// short (a kill, a crash, a power loss). It can only repair: it is read only when it is a
// regular file of one name that belongs to the file's owner or the user running and that no
// one else may write, its ranges must lie inside the unit table, and a range is put back only
// where the file holds that range's old or new bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "velloran/types.hpp"

struct JournalEntry {
  int32_t Offset;
  int Width;
  unsigned char Old[RefWidth];  // in file order
  unsigned char New[RefWidth];
};

// The journal's name beside the game file; a file name too long to take the journal's ending
// gets a shortened one, the same at every run.
std::string JournalName(const std::string& gameFile);

// Writes and syncs the journal for the open game file, and syncs its folder. Returns 0 or an
// error code; on failure no journal is left behind.
int WriteJournal(const std::string& gameFile, const std::vector<JournalEntry>& entries);
// Removes the journal and syncs its folder. Returns 0 or an error code.
int RemoveJournal(const std::string& gameFile);

// What a mode does with a journal it finds beside the file it has opened.
enum JournalUse {
  JournalRepair,   // a change or the editor: the file is open for exclusive use, and a
                   // journal that fits is put back and removed, one cut short is removed
  JournalInspect,  // a mode that only reads: nothing is written or removed; the reads show
                   // the values as the put-back will leave them
};

// Whether the mode may go on after the journal was looked at.
enum JournalVerdict {
  JournalGoOn,
  JournalStop,  // said on standard error; the run ends with status 1
};

// Looks for a journal of the open game file before a mode uses it and acts as use says,
// saying on standard error what it found and did.
JournalVerdict SettleJournal(const std::string& gameFile, JournalUse use);

// The same for the editor, before it opens the file itself: the file is opened for exclusive
// use, the journal settled and the file closed. A file that cannot be opened so is left to the
// editor's own open and its message.
JournalVerdict RecoverInterruptedChange(const std::string& gameFile);
