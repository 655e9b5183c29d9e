// Writing a planned change all or nothing: the journal first, the end events held from the
// first write to the end of the sync, and on a failing write or sync the old bytes put back.
#pragma once

#include <string>
#include <vector>

#include "cli_changes.hpp"

struct CommitOutcome {
  int Code = 0;              // 0, or the error code of the failing call (1 when FileRefused)
  bool FileRefused = false;  // the file's size or names forbid the change, no call failed
  std::string Message;       // what went wrong and what the file holds, when Code is not 0
  int Written = 0;           // values written and kept
  int HeldEvent = 0;         // an end event that came during the write, still held
};

// The checks of a change that need no write: the open file has one name and is named by it,
// not by a symbolic link (a change through one of several names would leave its journal where
// the other names do not look), and its journal can be created beside it. A dry run makes them
// too, so that it fails where the change would.
CommitOutcome CheckChangeAllowed(const std::string& gameFile);

// Writes the changed values of the open game file. On return the end events are still held
// when one came (HeldEvent); the caller reports and then calls PortReleaseEndEvents, which
// acts on it.
CommitOutcome CommitChanges(const std::string& gameFile, const std::vector<OptionChange>& changes);
