// Key dispatch and the movement of the highlight within and between the list panes.

#include <cstdint>

#include "velloran/app.hpp"
#include "velloran/key_codes.hpp"
#include "velloran/screen.hpp"
#include "velloran/shell.hpp"
#include "velloran/state.hpp"

namespace {

// After any vertical move: a new table reloads the lower panes, a new record its values.
void AfterVerticalMove(int p) {
  if (p == TablePane) ResetLowerPanes();
  if (p == SectionPane) DrawOptionValues();
}

void AfterPaneChange() {
  if (Pane == SectionPane) DrawOptionValues();
}

}  // namespace

void HandleKey() {
  PaneState& s = PaneStates[Pane];
  if ((Key == KeyCodes[KeyNameEnter] && Pane == OptionPane) || Key == KeyCodes[KeyNameSpace])
    Pane = EditPane;
  else if (Key == KeyCodes[KeyNameRight])
    NextPane();
  else if (Key == KeyCodes[KeyNameLeft])
    PrevPane();
  else if (Key == KeyCodes[KeyNameDown])
    MoveDown(1);
  else if (Key == KeyCodes[KeyNameUp])
    MoveUp(1);
  else if (Key == KeyCodes[KeyNamePgDn])
    MoveDown(s.Rows);
  else if (Key == KeyCodes[KeyNamePgUp])
    MoveUp(s.Rows);
  else if (Key == KeyCodes[KeyNameEnd])
    MoveDown(s.Max);
  else if (Key == KeyCodes[KeyNameHome])
    MoveUp(s.Max);
}

void MoveDown(int32_t n) {
  int p = Pane;
  PaneState& s = PaneStates[p];
  if (s.Cursor + n < s.Rows) {
    s.Cursor += n;
  } else {
    n -= s.Rows - s.Cursor;
    s.Cursor = s.Rows;
  }
  if (n > 0 && s.Cursor == s.Rows && s.Rows < s.Max) {
    s.Top += n;
    if (s.Top > s.Max - s.Rows) s.Top = s.Max - s.Rows;
    RefreshPane(p);
  }
  AfterVerticalMove(p);
}

void MoveUp(int32_t n) {
  int p = Pane;
  PaneState& s = PaneStates[p];
  if (s.Cursor - n > 0) {
    s.Cursor -= n;
  } else {
    n -= s.Cursor;
    s.Cursor = 0;
  }
  if (n > 0 && s.Cursor == 0) {
    s.Top -= n;
    if (s.Top < 0) s.Top = 0;
    RefreshPane(p);
  }
  AfterVerticalMove(p);
}

void NextPane() {
  Pane = Pane == OptionPane ? TablePane : Pane + 1;
  AfterPaneChange();
}

void PrevPane() {
  Pane = Pane == TablePane ? OptionPane : Pane - 1;
  AfterPaneChange();
}
