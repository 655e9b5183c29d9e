// The write of a change. The file's size is asked right before each value is written, so a
// program that shortens the file meanwhile makes the change stop (and be undone) instead of
// a write growing the file.

#include "velloran/cli_commit.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include "velloran/cli_journal.hpp"
#include "velloran/cli_table.hpp"
#include "velloran/port/file_port.hpp"
#include "velloran/port/process_port.hpp"

namespace {

// An error code for a file that became shorter than a value's end during the change.
constexpr int FileShortened = -1;

std::string ErrorText(int code) {
  if (code == FileShortened) return "the file was shortened by another program";
  char text[256];
  PortErrorText(code, text, sizeof text);
  return text;
}

int WriteValue(const OptionChange& change) {
  int64_t size = 0;
  if (int error = PortFileSize(&size)) return error;
  if (int64_t{change.Offset} + change.Width > size) return FileShortened;
  return PortFileWrite(change.Offset, change.Bytes, change.Width);
}

std::string Label(const OptionChange& change) {
  return SectionName(change.Section) + ", " + OptionName(change.Option);
}

// Puts the old bytes of the first count changes back and forces them to the disk; the values
// that could not be put back are listed in stillChanged.
int PutBack(const std::vector<const OptionChange*>& changes, size_t count,
            std::string* stillChanged) {
  int failure = 0;
  for (size_t i = 0; i < count; ++i) {
    const OptionChange& change = *changes[i];
    // A value the file no longer reaches is gone with the bytes cut off; a write there would
    // grow the file.
    int64_t size = 0;
    int error = PortFileSize(&size);
    if (error == 0 && int64_t{change.Offset} + change.Width > size) continue;
    if (error == 0) error = PortFileWrite(change.Offset, change.OldBytes, change.Width);
    if (error == 0) continue;
    failure = error;
    *stillChanged += (stillChanged->empty() ? "" : "; ") + Label(change) + " (" + change.New + ")";
  }
  int synced = PortFileSync();
  return failure != 0 ? failure : synced;
}

}  // namespace

CommitOutcome CommitChanges(const std::string& gameFile, const std::vector<OptionChange>& changes) {
  CommitOutcome outcome;
  std::vector<const OptionChange*> changed;
  std::vector<JournalEntry> entries;
  for (const OptionChange& change : changes) {
    if (!change.Changed) continue;
    changed.push_back(&change);
    JournalEntry entry{change.Offset, change.Width, {}};
    for (int j = 0; j < 4; ++j) entry.Old[j] = change.OldBytes[j];
    entries.push_back(entry);
  }
  if (changed.empty()) return outcome;
  PortHoldEndEvents();
  outcome.HeldEvent = 0;
  if (int error = WriteJournal(gameFile, entries)) {
    outcome.Code = error;
    outcome.Message = "cannot write the journal \"" + JournalName(gameFile) +
                      "\": " + ErrorText(error) + "; nothing was changed";
    outcome.HeldEvent = PortHeldEndEvent();
    return outcome;
  }
  size_t attempted = 0;
  int error = 0;
  const char* step = "writing";
  for (const OptionChange* change : changed) {
    ++attempted;
    error = WriteValue(*change);
    if (error != 0) break;
  }
  if (error == 0) {
    step = "syncing";
    error = PortFileSync();
  }
  // A change on the disk whose journal cannot be removed would be undone by the next run, so
  // it is undone now instead; the journal then puts back what the file already holds.
  if (error == 0 && (error = RemoveJournal(gameFile)) != 0) step = "removing the journal of";
  if (error == 0) {
    outcome.Written = static_cast<int>(changed.size());
    outcome.HeldEvent = PortHeldEndEvent();
    return outcome;
  }
  // A failed write changed nothing (the port puts back a write cut short), so only the
  // values before it went out.
  size_t written = std::string(step) == "writing" ? attempted - 1 : changed.size();
  outcome.Code = error == FileShortened ? 1 : error;
  std::string stillChanged;
  int undo = PutBack(changed, written, &stillChanged);
  std::string what = std::string(step) + " \"" + gameFile + "\" failed: " + ErrorText(error);
  if (undo == 0 && RemoveJournal(gameFile) == 0) {
    outcome.Message = what + "; the old values are back, nothing was changed";
  } else if (undo == 0) {
    outcome.Message = what + "; the old values are back, nothing was changed (its journal \"" +
                      JournalName(gameFile) + "\" is left; the next run removes it)";
  } else {
    outcome.Message = what + "; putting the old values back failed too (" + ErrorText(undo) +
                      "), so these stay changed until the next run puts them back from the " +
                      "journal \"" + JournalName(gameFile) +
                      "\": " + (stillChanged.empty() ? "their sync failed" : stillChanged);
  }
  outcome.HeldEvent = PortHeldEndEvent();
  return outcome;
}
