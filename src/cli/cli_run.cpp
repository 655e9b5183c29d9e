// The table modes: the dump reads the file under a shared lock; --set and --apply hold it for
// exclusive use like the editor, check everything they are asked, and only then write. What
// they write goes out through the process port unchanged, the same bytes on every system.

#include <string>
#include <vector>

#include "velloran/cli.hpp"
#include "velloran/cli_changes.hpp"
#include "velloran/cli_dump.hpp"
#include "velloran/cli_input.hpp"
#include "velloran/cli_source.hpp"
#include "velloran/cli_table.hpp"
#include "velloran/game_file.hpp"
#include "velloran/port/process_port.hpp"
#include "velloran/runtime_error.hpp"

namespace {

void Say(const std::string& message) {
  PortSay(("velloran: " + message + "\n").c_str());
}

int InputError(const std::string& message) {
  Say(message);
  return 2;
}

// Opens the game file; on failure says why on standard error and gives exit code 1.
bool OpenForMode(const std::string& name, PortFileAccess access) {
  PortOpenStatus status = OpenGameFileFor(name.c_str(), access);
  const char* reason = nullptr;
  switch (status) {
    case PortOpenDone:
      return true;
    case PortOpenMissing:
      reason = "no such file";
      break;
    case PortOpenDenied:
      reason = access == PortFileEdit ? "no permission to read and write it" : "no permission";
      break;
    case PortOpenInUse:
      reason = "in use by another program";
      break;
    default:
      reason = "it cannot be opened";
      break;
  }
  Say("cannot open \"" + name + "\": " + reason);
  return false;
}

std::string GuardMessage(const std::string& name, int resolved) {
  return "\"" + name + "\" does not look like the unit table: " + std::to_string(resolved) +
         " of " + std::to_string(UnitRecordCount) + " name references resolve to a text";
}

// Standard output gets the bytes unchanged, so that the dump's lines end in LF everywhere.
void WriteOut(const std::string& text) {
  int error = PortWriteOutput(text.data(), static_cast<int>(text.size()));
  if (error != 0) RuntimeError(error);
}

int Dump(const CommandLine& line) {
  if (!OpenForMode(line.GameFile, PortFileReadShared)) return 1;
  int resolved = 0;
  std::string text = DumpUnitTable(line.Format, &resolved);
  if (resolved < ResolvedNamesNeeded) Say("warning: " + GuardMessage(line.GameFile, resolved));
  WriteOut(text);
  return 0;
}

// Checks the plan, guards against the wrong file and writes. Returns the exit code.
int Commit(const CommandLine& line, const std::vector<InputRow>& rows,
           std::vector<OptionChange>* changes, int* written) {
  std::string error;
  if (!PlanChanges(rows, changes, &error)) return InputError(error);
  bool anything = false;
  for (const OptionChange& change : *changes) anything = anything || change.Changed;
  if (anything && !line.Force) {
    int resolved = ResolvedNameReferences();
    if (resolved < ResolvedNamesNeeded)
      return InputError(GuardMessage(line.GameFile, resolved) +
                        "; nothing written (--force writes all the same)");
  }
  *written = WriteChanges(*changes);
  return 0;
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
  if (!OpenForMode(line.GameFile, PortFileEdit)) return 1;
  std::vector<OptionChange> changes;
  int written = 0;
  int code = Commit(line, rows, &changes, &written);
  if (code != 0) return code;
  std::string report;
  for (const OptionChange& change : changes) {
    std::string label = SectionName(change.Section) + ", " + OptionName(change.Option) + ": ";
    report += label + (change.Changed ? change.Old + " -> " + change.New
                                      : change.Old + ", unchanged (nothing written)");
    report += '\n';
  }
  WriteOut(report);
  return 0;
}

// The whole of standard input, bytes unchanged (no line-end translation on any system).
bool ReadStandardInput(std::string* text) {
  char buffer[65536];
  for (;;) {
    int got = 0;
    if (PortReadInput(buffer, sizeof buffer, &got) != 0) return false;
    if (got == 0) return true;
    text->append(buffer, static_cast<size_t>(got));
  }
}

// The whole text of the input: a file (ReadSourceFile), or standard input for "-".
bool ReadSource(const std::string& source, std::string* text) {
  if (source == "-") return ReadStandardInput(text);
  return ReadSourceFile(source, text);
}

int Apply(const CommandLine& line) {
  std::string text;
  if (!ReadSource(line.ApplySource, &text))
    return InputError("cannot read \"" + line.ApplySource + "\"");
  std::vector<InputRow> rows;
  std::string error;
  if (!ParseDumpText(text, &rows, &error)) {
    std::string source = line.ApplySource == "-" ? "standard input" : line.ApplySource;
    return InputError(source + ": " + error);
  }
  if (!OpenForMode(line.GameFile, PortFileEdit)) return 1;
  std::vector<OptionChange> changes;
  int written = 0;
  int code = Commit(line, rows, &changes, &written);
  if (code != 0) return code;
  WriteOut(std::to_string(written) + (written == 1 ? " value" : " values") + " changed\n");
  return 0;
}

}  // namespace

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
