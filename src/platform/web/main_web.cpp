// Entry point in a web page, one run per instance of the program. The page starts it with
// what the run is, after the game file's name:
//   edit [values]                   the editor (with the values column)
//   dump csv|json [changed-from B]  the table, or only the rows that differ from dump B
//   apply SOURCE [force]            the mod the page hands over, all or nothing
//   facts                           the unit table's check and the types' storage ranges
// The game file's name only names the file in messages; its bytes are the page's.

#include <cstring>
#include <string>

#include "velloran/app.hpp"
#include "velloran/cli.hpp"
#include "velloran/cli_table.hpp"
#include "velloran/console.hpp"
#include "velloran/game_file.hpp"
#include "velloran/port/process_port.hpp"
#include "velloran/screen.hpp"
#include "velloran/state.hpp"
#include "velloran/tables.hpp"
#include "web_host.hpp"

namespace {

bool Is(const char* argument, const char* word) {
  return argument != nullptr && std::strcmp(argument, word) == 0;
}

// The table mode named by the arguments after the game file's name; false for none.
bool TableMode(int argc, char** argv, CommandLine* line) {
  if (argc >= 4 && Is(argv[2], "dump")) {
    line->Mode = CliDump;
    line->Format = Is(argv[3], "json") ? DumpJson : DumpCsv;
    if (argc >= 6 && Is(argv[4], "changed-from")) line->ChangedFrom = argv[5];
    return true;
  }
  if (argc >= 4 && Is(argv[2], "apply")) {
    line->Mode = CliApply;
    line->ApplySources = {argv[3]};
    line->Force = argc >= 5 && Is(argv[4], "force");
    return true;
  }
  return false;
}

// How many records' name reference resolves, and each type's storage range, as JSON: what
// the page checks a file with before it opens it, and the ranges its table view takes.
int Facts(const char* gameFile) {
  if (OpenGameFileFor(gameFile, PortFileReadShared) != PortOpenDone) return 1;
  UnitTableRows rows;
  if (Failed(ReadUnitTable(&rows))) return 1;
  std::string out = "{\"resolved\":" + std::to_string(ResolvedNameReferences(rows)) +
                    ",\"records\":" + std::to_string(UnitRecordCount) +
                    ",\"needed\":" + std::to_string(ResolvedNamesNeeded) + ",\"types\":{";
  for (int t = 0; t < DataTypeCount; ++t) {
    const DataTypeFacts& facts = DataTypes[t];
    out += std::string(t == 0 ? "" : ",") + "\"" + facts.Name +
           "\":{\"min\":" + std::to_string(facts.StoredMin) +
           ",\"max\":" + std::to_string(facts.StoredMax) +
           ",\"reference\":" + (facts.IsReference ? "true" : "false") + "}";
  }
  out += "}}\n";
  PortWriteOutput(out.data(), static_cast<int>(out.size()));
  return 0;
}

bool EditorReady = false;

void MarkEditorReady() {
  EditorReady = true;
}

// The page switched the values column: the list panes show it at once, the open dialog when
// it closes. The cursor stays where the editor put it.
void RedrawValues() {
  ValueColumnShowsValues = WebValuesWanted();
  if (!EditorReady || Pane == EditPane) return;
  int column = ConsoleCursorColumn();
  int row = ConsoleCursorRow();
  if (Failed(DrawOptionValues())) return;
  PutCursor(column, row);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) WebEndRun(2);
  CommandLine line;
  line.GameFile = argv[1];
  if (Is(argv[2], "facts")) WebEndRun(Facts(argv[1]));
  if (TableMode(argc, argv, &line)) WebEndRun(RunTableMode(line));
  ValueColumnShowsValues = argc >= 4 && Is(argv[3], "values");
  ConsoleSetKeyReadHook(MarkEditorReady);
  WebSetRedrawHook(RedrawValues);
  WebEndRun(RunVelloran(line.GameFile.c_str()));
}
