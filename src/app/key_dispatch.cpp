// Key dispatch and the movement of the highlight within and between the list panes.

#include <cstdint>

#include "velloran/app.hpp"
#include "velloran/key_codes.hpp"
#include "velloran/screen.hpp"
#include "velloran/shell.hpp"
#include "velloran/state.hpp"

namespace {

// After any vertical move: a new table reloads the lower panes, a new record its values.
GameError AfterVerticalMove(int p) {
  // Only moves in these two panes change what other panes show; a move in the option pane needs
  // nothing more.
  if (p == TablePane) return ResetLowerPanes();
  if (p == SectionPane) return DrawOptionValues();
  return NoGameError;
}

GameError AfterPaneChange() {
  return Pane == SectionPane ? DrawOptionValues() : NoGameError;
}

}  // namespace

GameError HandleKey() {
  // Bound before any branch changes Pane, so the page and end moves use the sizes of the pane the
  // key was pressed in.
  PaneState& s = PaneStates[Pane];
  // Space starts editing from whichever pane is current, Enter only from the option pane. Setting
  // Pane is enough: RedrawScreen, which the main loop calls next, runs the edit pane.
  if ((Key == KeyCodes[KeyNameEnter] && Pane == OptionPane) || Key == KeyCodes[KeyNameSpace])
    Pane = EditPane;
  else if (Key == KeyCodes[KeyNameRight])
    return NextPane();
  else if (Key == KeyCodes[KeyNameLeft])
    return PrevPane();
  else if (Key == KeyCodes[KeyNameDown])
    return MoveDown(1);
  else if (Key == KeyCodes[KeyNameUp])
    return MoveUp(1);
  else if (Key == KeyCodes[KeyNamePgDn])
    return MoveDown(s.Rows);
  else if (Key == KeyCodes[KeyNamePgUp])
    return MoveUp(s.Rows);
  else if (Key == KeyCodes[KeyNameEnd])
    return MoveDown(s.Max);
  else if (Key == KeyCodes[KeyNameHome])
    return MoveUp(s.Max);
  return NoGameError;
}

// Moves the highlight first and scrolls by what is left of n. With Rows 9, Max 20, Cursor 7, Top 0
// and n 5, two steps bring Cursor to 9 and the other three make Top 3.
GameError MoveDown(int32_t n) {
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
    // Keeps Top + Cursor from passing Max, which is why End can simply ask for Max steps.
    if (s.Top > s.Max - s.Rows) s.Top = s.Max - s.Rows;
    GameError error = RefreshPane(p);
    if (Failed(error)) return error;
  }
  return AfterVerticalMove(p);
}

GameError MoveUp(int32_t n) {
  int p = Pane;
  PaneState& s = PaneStates[p];
  if (s.Cursor - n > 0) {
    s.Cursor -= n;
  } else {
    n -= s.Cursor;
    s.Cursor = 0;
  }
  // A move that ends exactly on the first row leaves n at 0, so the list is not read again.
  if (n > 0 && s.Cursor == 0) {
    s.Top -= n;
    if (s.Top < 0) s.Top = 0;
    GameError error = RefreshPane(p);
    if (Failed(error)) return error;
  }
  return AfterVerticalMove(p);
}

GameError NextPane() {
  // The ring wraps from OptionPane to TablePane, which keeps EditPane out of it.
  Pane = Pane == OptionPane ? TablePane : Pane + 1;
  return AfterPaneChange();
}

GameError PrevPane() {
  Pane = Pane == TablePane ? OptionPane : Pane - 1;
  return AfterPaneChange();
}
