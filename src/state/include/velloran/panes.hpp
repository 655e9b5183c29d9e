// The editor's panes: their numbers, the highlight of each and its list area.
#pragma once

#include <cstdint>

// Pane numbers.
constexpr int TablePane = 1;
constexpr int SectionPane = 2;
constexpr int OptionPane = 3;
constexpr int EditPane = 4;
constexpr int PaneCount = 4;

// Highlight and scrolling state of one pane; the highlighted entry is Top + Cursor.
struct PaneState {
  int32_t Cursor;  // row of the highlight within the window, from 0
  int32_t Top;     // index of the first visible entry
  int32_t Rows;    // visible rows minus one
  int32_t Max;     // index of the last valid entry
};

// List area of a pane: bracket columns X1 and X2, list rows Y1 to Y2.
struct PaneRect {
  int32_t X1;
  int32_t Y1;
  int32_t X2;
  int32_t Y2;
};
