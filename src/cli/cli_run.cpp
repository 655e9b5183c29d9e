// The table modes: the dump reads the file under a shared lock; --set and --apply hold it for
// exclusive use like the editor, check everything they are asked, and only then write. What
// they write goes out through the process port unchanged, the same bytes on every system.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli_changes.hpp"
#include "cli_commit.hpp"
#include "cli_journal.hpp"
#include "cli_text.hpp"
#include "velloran/cli.hpp"
#include "velloran/cli_bounds.hpp"
#include "velloran/cli_dump.hpp"
#include "velloran/cli_errors.hpp"
#include "velloran/cli_input.hpp"
#include "velloran/cli_table.hpp"
#include "velloran/game_file.hpp"
#include "velloran/port/file_port.hpp"
#include "velloran/port/process_port.hpp"
#include "velloran/tables.hpp"

namespace {

int InputError(const std::string& message) {
  Say(message);
  return StatusInputError;
}

const char* FailedStep(GameErrorKind kind) {
  switch (kind) {
    case GameFileReadFailed:
      return "cannot read";
    case GameFileWriteFailed:
      return "cannot write";
    case GameFileSizeFailed:
      return "cannot ask the size of";
    case GameFileIdentityFailed:
      return "cannot tell what file is named";
    case GameFileSyncFailed:
      return "cannot sync";
    default:
      return "cannot close";
  }
}

// A failure of the open game file: said with the system's text and number.
int FileFailure(const std::string& name, GameError error) {
  Say(std::string(FailedStep(error.Kind)) + " \"" + name + "\": " + ErrorText(error.Code));
  return StatusSystemError;
}

// Every problem found, one line each.
int InputErrors(const ErrorList& errors) {
  for (const std::string& line : ErrorLines(errors)) Say(line);
  return StatusInputError;
}

const char* OpenFailureReason(PortOpenStatus status, PortFileAccess access) {
  switch (status) {
    case PortOpenMissing:
      return "no such file";
    case PortOpenFolder:
      return "is a directory";
    case PortOpenFifo:
      return "is a FIFO (a named pipe), not a regular file";
    case PortOpenDevice:
      return "is a device, not a regular file";
    case PortOpenSocket:
      return "is a socket, not a regular file";
    case PortOpenNotRegular:
      return "is not a regular file";
    case PortOpenDenied:
      return access == PortFileEdit ? "no permission to read and write it" : "no permission";
    case PortOpenReadOnly:
      return "lies on a read-only file system";
    case PortOpenInUse:
      return "in use by another program";
    default:
      return "it cannot be opened";
  }
}

// Opens the game file and settles a journal of a change cut short that lies beside it (only
// looked at when the mode writes nothing); on failure says why on standard error.
bool OpenForMode(const CommandLine& line, PortFileAccess access, JournalUse use) {
  PortOpenStatus status = OpenGameFileFor(line.GameFile.c_str(), access);
  if (status != PortOpenDone) {
    Say(OpenFailureText(line, status, access));
    return false;
  }
  return SettleJournal(line.GameFile, use) == JournalGoOn;
}

std::string GuardMessage(const std::string& name, int resolved) {
  return "\"" + name + "\" does not look like the unit table: " + std::to_string(resolved) +
         " of " + std::to_string(UnitRecordCount) + " name references resolve to a text";
}

// Standard output gets the bytes unchanged, so that the dump's lines end in LF everywhere. A
// reader that is gone ends the run quietly, as it ends any command-line tool.
int WriteOut(const std::string& text) {
  int error = PortWriteOutput(text.data(), static_cast<int>(text.size()));
  if (error == 0) return StatusDone;
  Say("cannot write the output: " + ErrorText(error));
  return StatusSystemError;
}

// The report of a committed change: when it cannot be written, a reader that is gone
// included, the change stands and standard error says so.
int WriteReport(const std::string& text, int written) {
  int error = PortWriteReport(text.data(), static_cast<int>(text.size()));
  if (error == 0) return StatusDone;
  Say("committed; the report could not be written: " + ErrorText(error) + "; " +
      std::to_string(written) + (written == 1 ? " value" : " values") + " changed");
  return StatusReportLost;
}

std::string SourceName(const std::string& source) {
  return source == "-" ? "standard input" : source;
}

// Reads an input, with the message and exit code 2 when it cannot be read or is too large.
bool ReadInput(const std::string& source, std::string* text, std::string* error) {
  int readError = 0;
  switch (ReadSource(source, text, &readError)) {
    case SourceReadDone:
      return true;
    case SourceTooLarge:
      *error = SourceName(source) + ": larger than " + std::to_string(InputLimit / 1024 / 1024) +
               " MiB; no dump is nearly so large";
      return false;
    default:
      *error = "cannot read \"" + source + "\": " + ErrorText(readError);
      return false;
  }
}

// A game file rather than a dump: the executable's "MZ" at the start, or a NUL byte in what
// is no UTF-16 text.
bool LooksLikeGameFile(const std::string& text) {
  return text.rfind("MZ", 0) == 0 || (text.find('\0') != std::string::npos && !IsUtf16Text(text));
}

constexpr const char* WhatABaseIs = "a base is a game file or a complete dump of one";

// A base that is a game file: every value it holds; one that the file ends inside stays empty.
bool ReadGameFileBase(const std::string& base, bool force, BaseValues* values, ErrorList* errors,
                      int* code) {
  PortOpenStatus status = OpenGameFileFor(base.c_str(), PortFileReadShared);
  if (status != PortOpenDone) {
    AddError(errors,
             "cannot open \"" + base + "\": " + OpenFailureReason(status, PortFileReadShared));
    *code = StatusCannotUse;
    return false;
  }
  UnitTableRows rows;
  GameError failure = ReadUnitTable(&rows);
  PortFileClose(false);
  if (Failed(failure)) {
    AddError(errors, std::string(FailedStep(failure.Kind)) + " \"" + base +
                         "\": " + ErrorText(failure.Code));
    *code = StatusSystemError;
    return false;
  }
  int resolved = ResolvedNameReferences(rows);
  if (resolved < ResolvedNamesNeeded && !force) {
    AddError(errors, "the base " + GuardMessage(base, resolved) + "; " + WhatABaseIs +
                         " (--force takes it all the same)");
    return false;
  }
  for (const UnitRow& row : rows)
    if (!CutShort(row))
      (*values)[static_cast<size_t>(row.Section * UnitOptionCount + row.Option)] = row.Value;
  return true;
}

// A base that is a dump: every row once. A row with no value (one its file ends inside) stays
// empty.
bool ReadDumpBase(const std::string& text, const std::string& source, BaseValues* values,
                  ErrorList* errors) {
  std::vector<InputRow> rows;
  ParseDumpText(text, source, &rows, errors);
  std::vector<bool> seen(values->size(), false);
  for (const InputRow& row : rows) {
    std::string problem;
    int section = FindSection(row.Section, &problem);
    int option = section < 0 ? -1 : FindOption(row.Option, &problem);
    ParsedValue value;
    bool empty = Trim(row.Value).empty();
    if (option >= 0 && !empty) value = ParseOptionValue(UnitOptions[option].Type, row.Value);
    if (option >= 0 && !empty && !value.Ok) problem = value.Error;
    if (option < 0 || (!empty && !value.Ok)) {
      AddError(errors, row.Source + " " + row.Where + ": " + problem);
      continue;
    }
    size_t slot = static_cast<size_t>(section * UnitOptionCount + option);
    if (seen[slot]) {
      AddError(errors, row.Source + " " + row.Where + ": " + SectionName(section) + ", " +
                           OptionName(option) + " is given a second time; " + WhatABaseIs +
                           ", every row once");
      continue;
    }
    seen[slot] = true;
    if (!empty) (*values)[slot] = CanonicalValue(UnitOptions[option].Type, value);
  }
  int missing = 0;
  std::string first;
  for (size_t slot = 0; slot < seen.size(); ++slot) {
    if (seen[slot]) continue;
    if (++missing == 1)
      first = SectionName(static_cast<int>(slot) / UnitOptionCount) + ", " +
              OptionName(static_cast<int>(slot) % UnitOptionCount);
  }
  if (missing > 0 && !HasErrors(*errors))
    AddError(errors, source + ": " + std::to_string(missing) + " of the " +
                         std::to_string(seen.size()) + " rows are missing (the first: " + first +
                         "); " + WhatABaseIs);
  return !HasErrors(*errors);
}

// The values of a base (a game file or a dump) by record and option.
bool ReadBase(const std::string& base, bool force, BaseValues* values, ErrorList* errors,
              int* code) {
  values->assign(static_cast<size_t>(UnitRecordCount * UnitOptionCount), std::nullopt);
  std::string text;
  std::string error;
  *code = StatusInputError;
  if (!ReadInput(base, &text, &error)) {
    AddError(errors, error);
    return false;
  }
  if (LooksLikeGameFile(text)) return ReadGameFileBase(base, force, values, errors, code);
  return ReadDumpBase(text, SourceName(base), values, errors);
}

int Dump(const CommandLine& line) {
  BaseValues base;
  bool changedOnly = !line.ChangedFrom.empty();
  if (changedOnly) {
    ErrorList errors;
    int code = StatusInputError;
    if (!ReadBase(line.ChangedFrom, line.Force, &base, &errors, &code)) {
      InputErrors(errors);
      return code;
    }
  }
  if (!OpenForMode(line, PortFileReadShared, JournalInspect)) return StatusCannotUse;
  UnitTableRows rows;
  GameError failure = ReadUnitTable(&rows);
  if (Failed(failure)) return FileFailure(line.GameFile, failure);
  std::string text = DumpUnitTable(line.Format, rows, changedOnly ? &base : nullptr);
  int resolved = ResolvedNameReferences(rows);
  if (resolved < ResolvedNamesNeeded) Say("warning: " + GuardMessage(line.GameFile, resolved));
  int cut = 0;
  for (const UnitRow& row : rows) cut += CutShort(row);
  if (cut > 0)
    Say("warning: \"" + line.GameFile + "\" ends inside the unit table: " + std::to_string(cut) +
        (cut == 1 ? " value is" : " values are") + " cut short and shown with no value");
  return WriteOut(text);
}

// A failed commit's status: a file whose size or names forbid the change cannot be used as it
// is; any other failure is the system's, whose number is in the message.
int CommitStatus(const CommitOutcome& outcome) {
  return outcome.Code == 0 ? StatusDone : outcome.FileRefused ? StatusCannotUse : StatusSystemError;
}

std::string Summary(int count, bool dryRun) {
  std::string values = std::to_string(count) + (count == 1 ? " value" : " values");
  return dryRun ? values + " would be changed (dry run: nothing written)\n" : values + " changed\n";
}

// Checks the plan, guards against the wrong file and against a result that would not look
// like the unit table, shows the changes and writes them. The problems already found in the
// inputs are shown with those of the plan. Returns the exit code.
int Change(const CommandLine& line, const std::vector<InputRow>& rows, bool listUnchanged,
           ErrorList errors) {
  // Over several inputs each change says which it comes from.
  bool nameInputs = line.ApplySources.size() > 1;
  // A dry run opens the file as the change would, so that it fails where the change would,
  // but only reads.
  if (!OpenForMode(line, PortFileEdit, line.DryRun ? JournalInspect : JournalRepair))
    return HasErrors(errors) ? InputErrors(errors) : StatusCannotUse;
  UnitTableRows table;
  // Asked once here; the write asks again right before each value.
  int64_t fileSize = 0;
  GameError failure = ReadUnitTable(&table);
  if (!Failed(failure)) failure = GameFileSize(&fileSize);
  if (Failed(failure)) return FileFailure(line.GameFile, failure);
  std::vector<OptionChange> changes;
  if (!PlanChanges(rows, table, fileSize, line.Force, &changes, &errors) || HasErrors(errors))
    return InputErrors(errors);
  std::vector<std::string> notes;
  failure = ReadChangeTexts(&changes, table);
  if (Failed(failure)) return FileFailure(line.GameFile, failure);
  TextCellNotes(rows, changes, table, &notes);
  for (const std::string& note : notes) Say(note);
  int count = 0;
  std::string report;
  for (const OptionChange& change : changes) {
    count += change.Changed;
    if (change.Changed || listUnchanged) report += ChangeLine(change, nameInputs) + "\n";
  }
  if (count > 0 && !line.Force) {
    int resolved = ResolvedNameReferences(table);
    if (resolved < ResolvedNamesNeeded)
      return InputError(GuardMessage(line.GameFile, resolved) +
                        "; nothing written (--force writes all the same)");
    int after = 0;
    failure = ResolvedNameReferencesAfter(changes, table, &after);
    if (Failed(failure)) return FileFailure(line.GameFile, failure);
    if (after < ResolvedNamesNeeded)
      return InputError("after this change \"" + line.GameFile +
                        "\" would not look like the unit table: " + std::to_string(after) + " of " +
                        std::to_string(UnitRecordCount) +
                        " name references would resolve to a text; nothing written (--force "
                        "writes all the same)");
  }
  if (line.DryRun && count > 0) {
    CommitOutcome refusal = CheckChangeAllowed(line.GameFile);
    if (refusal.Code != 0) {
      Say(refusal.Message);
      return CommitStatus(refusal);
    }
  }
  if (line.DryRun) return WriteOut(report + Summary(count, true));
  CommitOutcome outcome = CommitChanges(line.GameFile, changes);
  int status = CommitStatus(outcome);
  if (outcome.Code == 0)
    status = WriteReport(report + Summary(outcome.Written, false), outcome.Written);
  if (outcome.Code != 0) Say(outcome.Message);
  // One may also have come while the report went out.
  int event = outcome.HeldEvent != 0 ? outcome.HeldEvent : PortHeldEndEvent();
  if (event != 0) {
    char name[128];
    PortEndEventName(event, name, sizeof name);
    Say(std::string(name) + " came during the change; " +
        (outcome.Code == 0 ? "the change was made in full first"
                           : "it waited for the change to end as said above"));
  }
  // An end event that came during the write acts now.
  PortReleaseEndEvents();
  return status;
}

int Set(const CommandLine& line) {
  std::vector<InputRow> rows;
  for (size_t i = 0; i < line.Sets.size(); ++i) {
    const SetRequest& set = line.Sets[i];
    InputRow row;
    row.Where = "--set '" + set.Section + "' '" + set.Option + "' '" + set.Value + "'";
    row.Section = set.Section;
    row.Option = set.Option;
    row.Value = set.Value;
    rows.push_back(row);
  }
  return Change(line, rows, true, ErrorList());
}

// All inputs are read and checked together, so a conflict between two mods writes nothing;
// the problems of every input are shown together.
int Apply(const CommandLine& line) {
  std::vector<InputRow> rows;
  ErrorList errors;
  for (const std::string& source : line.ApplySources) {
    std::string text;
    std::string error;
    if (!ReadInput(source, &text, &error)) {
      AddError(&errors, error);
      continue;
    }
    ParseDumpText(text, SourceName(source), &rows, &errors);
  }
  return Change(line, rows, false, std::move(errors));
}

}  // namespace

std::string OpenFailureText(const CommandLine& line, PortOpenStatus status, PortFileAccess access) {
  if (status == PortOpenMissing && !line.GameFileAmbiguity.empty()) return line.GameFileAmbiguity;
  return "cannot open \"" + line.GameFile + "\": " + OpenFailureReason(status, access);
}

// The table modes settle a journal once they hold the file; the editor, which opens the file
// itself, has it put back first.
int RecoverBeforeMode(const CommandLine& line) {
  if (line.Mode != CliInteractive) return -1;
  return RecoverInterruptedChange(line.GameFile) == JournalGoOn ? -1 : StatusCannotUse;
}

int RunTableMode(const CommandLine& line) {
  switch (line.Mode) {
    case CliDump:
      return Dump(line);
    case CliSet:
      return Set(line);
    case CliApply:
      return Apply(line);
    default:
      return StatusInputError;
  }
}
