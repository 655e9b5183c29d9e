// Contents of the three list panes: the table names, the record names of the selected table,
// and the option names with their value column.

#include <cstdint>

#include "velloran/console.hpp"
#include "velloran/pane_geometry.hpp"
#include "velloran/screen.hpp"
#include "velloran/state.hpp"
#include "velloran/table_model.hpp"
#include "velloran/tables.hpp"
#include "velloran/text.hpp"
#include "velloran/working_table.hpp"

namespace {

constexpr int MaxWindowRows = 20;

int WindowLast(int p) {
  const PaneState& s = PaneStates[p];
  int n = s.Max < s.Rows ? s.Max : s.Rows;
  return n < MaxWindowRows ? n : MaxWindowRows - 1;
}

int SelectedTable() {
  return PaneStates[TablePane].Cursor;
}

const char* TableNameAt(int32_t index) {
  return GameTables[index].Name;
}
const char* SectionNameAt(int32_t index) {
  return SectionList[index];
}
const char* OptionNameAt(int32_t index) {
  return OptionList[index].Name;
}

// Draws the window of a list pane: every entry's first 20 characters are gathered before any
// is written, one per row from the pane's first list row.
void DrawListWindow(int p, const char* (*entryAt)(int32_t index)) {
  char texts[MaxWindowRows][ListTextMax + 1];
  int last = WindowLast(p);
  for (int i = 0; i <= last; ++i) CopyText(texts[i], ListTextMax, entryAt(PaneStates[p].Top + i));
  for (int i = 0; i <= last; ++i) {
    PutCursor(PaneRects[p].X1 + 2, PaneRects[p].Y1 + i);
    PutText(texts[i]);
  }
}

}  // namespace

void DrawTableList() {
  DrawListWindow(TablePane, TableNameAt);
}

void DrawSectionList() {
  DrawListWindow(SectionPane, SectionNameAt);
}

GameError DrawOptionNames() {
  DrawListWindow(OptionPane, OptionNameAt);
  return DrawOptionValues();
}

GameError DrawOptionValues() {
  char texts[MaxWindowRows][ValueTextMax + 1];
  int last = WindowLast(OptionPane);
  int32_t first = PaneStates[OptionPane].Top;
  int32_t record = PaneStates[SectionPane].Top + PaneStates[SectionPane].Cursor;
  TableLayout layout = WorkingLayout();
  // The record is read afresh at every draw, in one read, and everything is read from the
  // file before anything is drawn.
  unsigned char bytes[RecordBytesMax] = {};
  if (ColumnNeedsRecord(layout, first, first + last, ValueColumnShowsValues)) {
    GameError error = ReadRecord(layout, record, bytes);
    if (Failed(error)) return error;
  }
  for (int i = 0; i <= last; ++i) {
    GameError error = OptionColumnText(layout, first + i, bytes, ValueColumnShowsValues, texts[i]);
    if (Failed(error)) return error;
  }
  for (int i = 0; i <= last; ++i) {
    int row = PaneRects[OptionPane].Y1 + i;
    PutCursor(ValueColumn, row);
    for (int j = 0; j < ValueTextMax; ++j) PutChar(' ');
    PutCursor(ValueColumn, row);
    PutText(texts[i]);
  }
  return NoGameError;
}

GameError RefreshPane(int p) {
  switch (p) {
    case TablePane:
      DrawTableList();
      break;
    case SectionPane:
      LoadWorkingRecords(SelectedTable());
      DrawSectionList();
      break;
    case OptionPane:
      LoadWorkingOptions(SelectedTable());
      return DrawOptionNames();
    default:
      break;
  }
  return NoGameError;
}

GameError ResetLowerPanes() {
  for (int p = SectionPane; p <= OptionPane; ++p) {
    PaneStates[p].Top = 0;
    PaneStates[p].Cursor = 0;
    DrawCursorBrackets(p);
    GameError error = RefreshPane(p);
    if (Failed(error)) return error;
  }
  return NoGameError;
}
