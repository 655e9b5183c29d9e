// The table modes: the dump reads the file under a shared lock; --set and --apply hold it for
// exclusive use like the editor, check everything they are asked, and only then write. What
// they write goes out through the process port unchanged, the same bytes on every system.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "velloran/cli.hpp"
#include "velloran/cli_bounds.hpp"
#include "velloran/cli_changes.hpp"
#include "velloran/cli_commit.hpp"
#include "velloran/cli_dump.hpp"
#include "velloran/cli_input.hpp"
#include "velloran/cli_journal.hpp"
#include "velloran/cli_table.hpp"
#include "velloran/game_file.hpp"
#include "velloran/port/file_port.hpp"
#include "velloran/port/process_port.hpp"
#include "velloran/runtime_error_line.hpp"
#include "velloran/tables.hpp"

namespace {

void Say(const std::string& message) {
  PortSay(("velloran: " + Visible(message) + "\n").c_str());
}

int InputError(const std::string& message) {
  Say(message);
  return 2;
}

const char* OpenFailureReason(PortOpenStatus status, PortFileAccess access) {
  switch (status) {
    case PortOpenMissing:
      return "no such file";
    case PortOpenFolder:
      return "is a directory";
    case PortOpenNotRegular:
      return "is not a regular file";
    case PortOpenDenied:
      return access == PortFileEdit ? "no permission to read and write it" : "no permission";
    case PortOpenInUse:
      return "in use by another program";
    default:
      return "it cannot be opened";
  }
}

// Opens the game file; on failure says why on standard error and gives exit code 1.
bool OpenForMode(const std::string& name, PortFileAccess access) {
  PortOpenStatus status = OpenGameFileFor(name.c_str(), access);
  if (status == PortOpenDone) return true;
  Say("cannot open \"" + name + "\": " + OpenFailureReason(status, access));
  return false;
}

std::string GuardMessage(const std::string& name, int resolved) {
  return "\"" + name + "\" does not look like the unit table: " + std::to_string(resolved) +
         " of " + std::to_string(UnitRecordCount) + " name references resolve to a text";
}

// Standard output gets the bytes unchanged, so that the dump's lines end in LF everywhere.
void WriteOut(const std::string& text) {
  int error = PortWriteOutput(text.data(), static_cast<int>(text.size()));
  if (error == 0) return;
  SayRuntimeError(error);
  PortExit(error);
}

std::string SourceName(const std::string& source) {
  return source == "-" ? "standard input" : source;
}

// Reads an input, with the message and exit code 2 when it cannot be read or is too large.
bool ReadInput(const std::string& source, std::string* text, std::string* error) {
  switch (ReadSource(source, text)) {
    case SourceReadDone:
      return true;
    case SourceTooLarge:
      *error = SourceName(source) + ": larger than " + std::to_string(InputLimit / 1024 / 1024) +
               " MiB; no dump is nearly so large";
      return false;
    default:
      *error = "cannot read \"" + source + "\"";
      return false;
  }
}

// A game file rather than a dump: the executable's "MZ" at the start, or a NUL byte.
bool LooksLikeGameFile(const std::string& text) {
  return text.rfind("MZ", 0) == 0 || text.find('\0') != std::string::npos;
}

// The values of a base (a game file or a dump) by record and option; absent rows stay empty.
using BaseValues = std::vector<std::optional<std::string>>;

bool ReadBase(const std::string& base, BaseValues* values, std::string* error, int* code) {
  values->assign(static_cast<size_t>(UnitRecordCount * UnitOptionCount), std::nullopt);
  std::string text;
  *code = 2;
  if (!ReadInput(base, &text, error)) return false;
  if (LooksLikeGameFile(text)) {
    PortOpenStatus status = OpenGameFileFor(base.c_str(), PortFileReadShared);
    if (status != PortOpenDone) {
      *error = "cannot open \"" + base + "\": " + OpenFailureReason(status, PortFileReadShared);
      *code = 1;
      return false;
    }
    ForEachUnitRow([&](const UnitRow& row) {
      (*values)[static_cast<size_t>(row.Section * UnitOptionCount + row.Option)] = row.Value;
    });
    PortFileClose(false);
    return true;
  }
  std::vector<InputRow> rows;
  if (!ParseDumpText(text, &rows, error)) {
    *error = SourceName(base) + ": " + *error;
    return false;
  }
  for (const InputRow& row : rows) {
    std::string problem;
    int section = FindSection(row.Section, &problem);
    int option = section < 0 ? -1 : FindOption(row.Option, &problem);
    ParsedValue value;
    if (option >= 0) value = ParseOptionValue(UnitOptions[option].Type, row.Value);
    if (option >= 0 && !value.Ok) problem = value.Error;
    if (option < 0 || !value.Ok) {
      *error = SourceName(base) + ": " + row.Where + ": " + problem;
      return false;
    }
    (*values)[static_cast<size_t>(section * UnitOptionCount + option)] =
        CanonicalValue(UnitOptions[option].Type, value);
  }
  return true;
}

int Dump(const CommandLine& line) {
  BaseValues base;
  bool changedOnly = !line.ChangedFrom.empty();
  if (changedOnly) {
    std::string error;
    int code = 2;
    if (!ReadBase(line.ChangedFrom, &base, &error, &code)) {
      Say(error);
      return code;
    }
  }
  if (!OpenForMode(line.GameFile, PortFileReadShared)) return 1;
  int resolved = 0;
  // Only the rows that differ from the base, or that it does not hold: a mod file.
  auto differs = [&](const UnitRow& row) {
    const auto& held = base[static_cast<size_t>(row.Section * UnitOptionCount + row.Option)];
    return !held || *held != row.Value;
  };
  std::string text = changedOnly ? DumpUnitTable(line.Format, &resolved, differs)
                                 : DumpUnitTable(line.Format, &resolved);
  if (resolved < ResolvedNamesNeeded) Say("warning: " + GuardMessage(line.GameFile, resolved));
  WriteOut(text);
  return 0;
}

std::string Summary(int count, bool dryRun) {
  std::string values = std::to_string(count) + (count == 1 ? " value" : " values");
  return dryRun ? values + " would be changed (dry run: nothing written)\n" : values + " changed\n";
}

// Checks the plan, guards against the wrong file and against a result that would not look
// like the unit table, shows the changes and writes them. Returns the exit code.
int Change(const CommandLine& line, const std::vector<InputRow>& rows, bool listUnchanged) {
  // A dry run only reads, so it also shows what a change of a read-only file would do.
  if (!OpenForMode(line.GameFile, line.DryRun ? PortFileReadShared : PortFileEdit)) return 1;
  std::vector<OptionChange> changes;
  std::string error;
  if (!PlanChanges(rows, &changes, &error)) return InputError(error);
  int count = 0;
  std::string report;
  for (const OptionChange& change : changes) {
    count += change.Changed;
    if (change.Changed || listUnchanged) report += ChangeLine(change) + "\n";
  }
  if (count > 0 && !line.Force) {
    int resolved = ResolvedNameReferences();
    if (resolved < ResolvedNamesNeeded)
      return InputError(GuardMessage(line.GameFile, resolved) +
                        "; nothing written (--force writes all the same)");
    int after = ResolvedNameReferencesAfter(changes);
    if (after < ResolvedNamesNeeded)
      return InputError("after this change \"" + line.GameFile +
                        "\" would not look like the unit table: " + std::to_string(after) + " of " +
                        std::to_string(UnitRecordCount) +
                        " name references would resolve to a text; nothing written (--force "
                        "writes all the same)");
  }
  if (line.DryRun) {
    WriteOut(report + Summary(count, true));
    return 0;
  }
  CommitOutcome outcome = CommitChanges(line.GameFile, changes);
  if (outcome.Code == 0) WriteOut(report + Summary(outcome.Written, false));
  if (outcome.Code != 0) Say(outcome.Message);
  // One may also have come while the report went out.
  int event = outcome.HeldEvent != 0 ? outcome.HeldEvent : PortHeldEndEvent();
  if (event != 0) {
    char name[128];
    PortEndEventName(event, name, sizeof name);
    Say(std::string(name) + " came during the change; " +
        (outcome.Code == 0 ? "the change was made in full first" : "nothing was changed"));
  }
  // An end event that came during the write acts now.
  PortReleaseEndEvents();
  return outcome.Code;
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
  return Change(line, rows, true);
}

// All inputs are read and checked together, so a conflict between two mods writes nothing.
int Apply(const CommandLine& line) {
  std::vector<InputRow> rows;
  bool several = line.ApplySources.size() > 1;
  for (const std::string& source : line.ApplySources) {
    std::string text;
    std::string error;
    if (!ReadInput(source, &text, &error)) return InputError(error);
    std::vector<InputRow> parsed;
    if (!ParseDumpText(text, &parsed, &error)) return InputError(SourceName(source) + ": " + error);
    for (InputRow& row : parsed) {
      if (several) row.Source = SourceName(source);
      rows.push_back(std::move(row));
    }
  }
  return Change(line, rows, false);
}

}  // namespace

int RecoverBeforeMode(const CommandLine& line) {
  return RecoverInterruptedChange(line.GameFile);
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
      return 2;
  }
}
