// The write of a change. The file's size is asked before and after each value is written: a
// program that changes it meanwhile makes the change stop and be undone, and a write that
// went past an end moved under it is cut off again, so the file is never left grown.

#include "cli_commit.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include "cli_journal.hpp"
#include "cli_text.hpp"
#include "velloran/cli_table.hpp"
#include "velloran/port/file_port.hpp"
#include "velloran/port/process_port.hpp"

namespace {

// The step of a change that failed.
enum CommitStep { CommitWriting, CommitSyncing, CommitRemovingJournal };

// How the file's size compares with the size it had when the change began.
enum SizeChange { SizeKept, SizeShortened, SizeGrown };

struct StepFailure {
  CommitStep Step = CommitWriting;
  int Error = 0;               // the failing call's error code, or 0
  SizeChange Size = SizeKept;  // another program changed the file's size
  int64_t CutBackTo = -1;      // where what a write added past a moved end was cut off, or -1
  bool Failed() const { return Error != 0 || Size != SizeKept; }
};

std::string FailureText(const StepFailure& failure) {
  if (failure.Size == SizeShortened) return "the file was shortened by another program";
  if (failure.Size == SizeGrown) return "the file was made longer by another program";
  return ErrorText(failure.Error);
}

const char* StepText(CommitStep step) {
  switch (step) {
    case CommitSyncing:
      return "syncing";
    case CommitRemovingJournal:
      return "removing the journal of";
    default:
      return "writing";
  }
}

SizeChange CompareSize(int64_t size, int64_t startSize) {
  return size < startSize ? SizeShortened : size > startSize ? SizeGrown : SizeKept;
}

// Writes one value of a file that had startSize bytes when the change began.
StepFailure WriteValue(const OptionChange& change, int64_t startSize) {
  StepFailure failure;
  int64_t size = 0;
  failure.Error = PortFileSize(&size);
  if (failure.Error == 0) failure.Size = CompareSize(size, startSize);
  if (failure.Failed()) return failure;
  failure.Error = PortFileWrite(change.Offset, change.Bytes, change.Width);
  if (failure.Error != 0) return failure;
  // Cut between the two looks, the file was grown by the write up to the value's end: what
  // the write added is cut off again, so the file ends where this value begins at most.
  failure.Error = PortFileSize(&size);
  if (failure.Error == 0) failure.Size = CompareSize(size, startSize);
  if (failure.Size == SizeShortened && size == int64_t{change.Offset} + change.Width) {
    failure.Error = PortFileTruncate(change.Offset);
    if (failure.Error == 0) failure.CutBackTo = change.Offset;
  }
  return failure;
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

// Writes every value, forces them to the disk and removes the journal; *attempted counts the
// values whose write was begun.
StepFailure WriteAll(const std::string& gameFile, const std::vector<const OptionChange*>& changed,
                     int64_t startSize, size_t* attempted) {
  for (const OptionChange* change : changed) {
    ++*attempted;
    StepFailure failure = WriteValue(*change, startSize);
    if (failure.Failed()) return failure;
  }
  StepFailure failure;
  failure.Step = CommitSyncing;
  failure.Error = PortFileSync();
  if (failure.Failed()) return failure;
  failure.Step = CommitRemovingJournal;
  failure.Error = RemoveJournal(gameFile);
  return failure;
}

// Says what failed and puts back the values written before it.
void Undo(const std::string& gameFile, const std::vector<const OptionChange*>& changed,
          const StepFailure& failure, size_t attempted, CommitOutcome* outcome) {
  // A failed write changed nothing (the port puts back a write cut short), so only the
  // values before it went out; a write whose bytes were cut off again is skipped as past the
  // end.
  size_t written = failure.Step == CommitWriting && failure.Size == SizeKept ? attempted - 1
                   : failure.Step == CommitWriting                           ? attempted
                                                                             : changed.size();
  outcome->FileRefused = failure.Error == 0 || failure.Size != SizeKept;
  outcome->Code = outcome->FileRefused ? 1 : failure.Error;
  std::string stillChanged;
  int undo = PutBack(changed, written, &stillChanged);
  std::string what =
      std::string(StepText(failure.Step)) + " \"" + gameFile + "\" failed: " + FailureText(failure);
  if (failure.Size == SizeShortened && failure.Error != 0)
    what += " (and cutting off what the write added failed: " + ErrorText(failure.Error) + ")";
  // Where the other program's cut lay before the value is not known: the write filled the gap
  // up to the value with zeros (and the put-back its old values), and the file is cut back
  // only to where the value begins.
  std::string cutBack;
  if (failure.CutBackTo >= 0)
    cutBack = " (the file now ends at byte " + std::to_string(failure.CutBackTo) +
              ", where the value being written began; had the other program cut it shorter, "
              "the bytes from its cut up to there were filled in by this change, with zeros "
              "and old values)";
  if (undo == 0 && RemoveJournal(gameFile) == 0) {
    outcome->Message = what + "; the old values are back, nothing was changed" + cutBack;
  } else if (undo == 0) {
    outcome->Message = what + "; the old values are back, nothing was changed (its journal \"" +
                       JournalName(gameFile) + "\" is left; the next run removes it)" + cutBack;
  } else {
    outcome->Message = what + "; putting the old values back failed too (" + ErrorText(undo) +
                       "), so these stay changed until the next run puts them back from the " +
                       "journal \"" + JournalName(gameFile) +
                       "\": " + (stillChanged.empty() ? "their sync failed" : stillChanged);
  }
}

}  // namespace

CommitOutcome CheckChangeAllowed(const std::string& gameFile) {
  CommitOutcome outcome;
  int64_t names = 1;
  bool link = false;
  int error = PortFileNames(&names);
  if (error == 0) error = PortFileNamedByLink(&link);
  if (error == 0 && (names > 1 || link)) {
    outcome.Code = 1;
    outcome.FileRefused = true;
    outcome.Message =
        "\"" + gameFile + "\" " +
        (link ? std::string("is a symbolic link")
              : "has " + std::to_string(names) + " names (hard links)") +
        "; velloran changes a file only through its one name, so that a change cut short is " +
        "found by every run: nothing was changed" + (link ? " (name the file it leads to)" : "");
    return outcome;
  }
  if (error == 0) error = PortSideFileCreatable(JournalName(gameFile).c_str());
  if (error != 0) {
    outcome.Code = error;
    outcome.Message = "cannot write the journal \"" + JournalName(gameFile) +
                      "\": " + ErrorText(error) + "; nothing was changed";
  }
  return outcome;
}

CommitOutcome CommitChanges(const std::string& gameFile, const std::vector<OptionChange>& changes) {
  CommitOutcome outcome;
  std::vector<const OptionChange*> changed;
  std::vector<JournalEntry> entries;
  for (const OptionChange& change : changes) {
    if (!change.Changed) continue;
    changed.push_back(&change);
    JournalEntry entry{change.Offset, change.Width, {}, {}};
    for (int j = 0; j < RefWidth; ++j) {
      entry.Old[j] = change.OldBytes[j];
      entry.New[j] = change.Bytes[j];
    }
    entries.push_back(entry);
  }
  if (changed.empty()) return outcome;
  outcome = CheckChangeAllowed(gameFile);
  if (outcome.Code != 0) return outcome;
  int64_t startSize = 0;
  if (int error = PortFileSize(&startSize)) {
    outcome.Code = error;
    outcome.Message = "cannot ask the size of \"" + gameFile + "\": " + ErrorText(error) +
                      "; nothing was changed";
    return outcome;
  }
  PortHoldEndEvents();
  if (int error = WriteJournal(gameFile, entries)) {
    outcome.Code = error;
    outcome.Message = "cannot write the journal \"" + JournalName(gameFile) +
                      "\": " + ErrorText(error) + "; nothing was changed";
    outcome.HeldEvent = PortHeldEndEvent();
    return outcome;
  }
  size_t attempted = 0;
  StepFailure failure = WriteAll(gameFile, changed, startSize, &attempted);
  // A change on the disk whose journal cannot be removed would be undone by the next run, so
  // it is undone now instead; the journal then puts back what the file already holds.
  if (failure.Failed())
    Undo(gameFile, changed, failure, attempted, &outcome);
  else
    outcome.Written = static_cast<int>(changed.size());
  outcome.HeldEvent = PortHeldEndEvent();
  return outcome;
}
