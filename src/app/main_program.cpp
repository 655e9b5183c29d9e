// Startup, the main loop and the refresh that follows every key.

#include "velloran/app.hpp"
#include "velloran/console.hpp"
#include "velloran/edit.hpp"
#include "velloran/game_file.hpp"
#include "velloran/key_codes.hpp"
#include "velloran/pane_geometry.hpp"
#include "velloran/runtime_error.hpp"
#include "velloran/screen.hpp"
#include "velloran/shell.hpp"
#include "velloran/state.hpp"
#include "velloran/tables.hpp"
#include "velloran/text.hpp"

namespace {

constexpr unsigned char DoubleHorizontal = 205;
constexpr int CreditLength = 13;

// The credit at the right of the title row: the program's version, exactly 13 characters.
void PutCredit() {
  char credit[CreditLength + 1];
  CopyText(credit, CreditLength, "Version " VELLORAN_VERSION);
  while (AppendChar(credit, CreditLength, ' ')) {
  }
  PutText(credit);
}

void PutLineEnd() {
  PutChar(13);
  PutChar(10);
}

}  // namespace

void ShowOpenFailure(const char* name) {
  PutLineEnd();
  PutText("Error opening ");
  PutChar('"');
  PutText(name);
  PutChar('"');
  PutLineEnd();
}

void HaltOnTerminalFailure() {
  int code = ConsoleFailure();
  if (code != 0) RuntimeError(code);
}

// A failed terminal comes first: its failure came first, and the keys that unwound the loops
// after it are no part of the run.
void HaltOnGameError(GameError error) {
  if (!Failed(error)) return;
  HaltOnTerminalFailure();
  RuntimeError(error.Code);
}

int MainProgram(const char* gameFile) {
  if (!OpenGameFile(gameFile)) {
    ShowOpenFailure(gameFile);
    WaitKey();
    return 0;
  }
  HaltOnGameError(InitScreen());
  HaltOnGameError(RedrawScreen());
  Key = 0;
  while (Key != QuitMarker) {
    Key = NextKey();
    PutCursor(1, 25);
    if (Key == KeyCodes[KeyNameEsc])
      Key = QuitMarker;
    else
      HaltOnGameError(HandleKey());
    HaltOnGameError(RedrawScreen());
  }
  // A failed terminal ended the loop with Esc: the run ends as at the failure, the file not
  // closed first.
  HaltOnTerminalFailure();
  HaltOnGameError(CloseGameFile());
  return 0;
}

GameError InitScreen() {
  for (int row = 1; row <= 25; ++row) {
    PutCursor(1, row);
    EraseToLineEnd();
  }
  PutCursor(1, 1);
  for (int i = 0; i < 80; ++i) PutChar(DoubleHorizontal);
  PutCursor(3, 1);
  PutText(" Velloran ");
  PutCursor(65, 1);
  PutCredit();
  Pane = TablePane;
  PaneStates[TablePane].Max = TableMax;
  PaneStates[SectionPane].Max = UnitMax;
  PaneStates[OptionPane].Max = UnitOptionMax;
  PaneStates[EditPane].Max = 0;
  for (int p = 1; p <= PaneCount; ++p) {
    PaneStates[p].Cursor = 0;
    PaneStates[p].Top = 0;
    PaneStates[p].Rows = PaneRects[p].Y2 - PaneRects[p].Y1;
    GameError error = RefreshPane(p);
    if (Failed(error)) return error;
    DrawCursorBrackets(p);
  }
  return NoGameError;
}

GameError RedrawScreen() {
  if (Pane == EditPane) {
    GameError error = RunEditPane();
    if (Failed(error)) return error;
  }
  DrawPaneFrame(TablePane);
  DrawPaneFrame(SectionPane);
  DrawPaneFrame(OptionPane);
  DrawCursorBrackets(Pane);
  PutCursor(1, 25);
  return NoGameError;
}
