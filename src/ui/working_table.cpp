// The working lists of the selected table, copied from the table registry, and the table
// model's routines over them.

#include "velloran/working_table.hpp"

#include <cstdint>

#include "velloran/state.hpp"
#include "velloran/table_model.hpp"
#include "velloran/tables.hpp"
#include "velloran/text.hpp"

void LoadWorkingRecords(int32_t table) {
  const GameTable& from = GameTables[table];
  PaneStates[SectionPane].Max = from.RecordMax;
  for (int i = 0; i < SectionSlots; ++i) CopyText(SectionList[i], LongTextMax, from.Records[i]);
}

void LoadWorkingOptions(int32_t table) {
  const GameTable& from = GameTables[table];
  PaneStates[OptionPane].Max = from.OptionMax;
  for (int i = 0; i < OptionSlots; ++i) OptionList[i] = from.Layout.Options[i];
  TableBase = from.Layout.Base;
  TableHasLayout = from.Layout.Known;
}

TableLayout WorkingLayout() {
  return TableLayout{OptionList, TableBase, TableHasLayout};
}

int32_t OptionFileOffset(int32_t record, int32_t k) {
  return OptionFileOffset(WorkingLayout(), record, k);
}
