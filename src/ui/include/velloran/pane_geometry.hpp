// Where each pane is on the screen, defined once: its frame, its list area and the fields
// drawn inside it. The frames, the pane contents, the shell and the edit dialog take their
// positions from here.
#pragma once

#include "velloran/panes.hpp"

struct PaneFrame {
  int Left;
  int Top;
  int Width;
  int Height;
  int Divider;  // column offset of the divider from the left edge, counted from 1; -1 for none
  bool Clear;   // the inside is blanked when the frame is drawn
};

struct PaneGeometry {
  PaneFrame Frame;
  PaneRect List;  // bracket columns X1 and X2, list rows Y1 to Y2
};

inline constexpr PaneGeometry PaneGeometries[PaneCount + 1] = {
    {},                                             // unused: panes are numbered from 1
    {{1, 3, 27, 4, -1, false}, {3, 4, 25, 5}},      // table pane
    {{1, 8, 27, 17, -1, false}, {3, 9, 25, 23}},    // section pane
    {{30, 3, 50, 22, 27, false}, {32, 4, 54, 23}},  // option pane
    {{15, 5, 52, 15, -1, true}, {17, 12, 38, 18}},  // edit pane
};

// The list areas alone, as the panes' movement and contents use them.
extern const PaneRect PaneRects[PaneCount + 1];

struct FieldPosition {
  int Column;
  int Row;
};

// The option pane's value column, right of its divider.
constexpr int ValueColumn = 59;
// The edit dialog: its header (section, option and data type, one row each from here), where
// a value is typed, where the outcome ("Saved.") and the value as saved are shown.
constexpr FieldPosition DialogHeaderField = {17, 6};
constexpr FieldPosition EntryField = {19, 12};
constexpr FieldPosition OutcomeField = {49, 12};
constexpr FieldPosition SavedValueField = {49, 14};
