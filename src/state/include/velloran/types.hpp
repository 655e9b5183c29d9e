// Shared records and limits of the editor.
#pragma once

#include <cstdint>

// Bounded texts are NUL-terminated byte arrays of a fixed capacity; a text never holds byte 0,
// so the terminator is unambiguous. Storing a longer text keeps its first characters.
constexpr int EntryTextMax = 10;
constexpr int TypeNameMax = 15;
constexpr int ListTextMax = 20;
constexpr int LongTextMax = 255;
constexpr int ValueTextMax = 18;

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

// Data type of an option, -1 (empty entry) to 9.
using DataType = int32_t;

struct OptionEntry {
  DataType Type;
  char Name[ListTextMax + 1];
};
