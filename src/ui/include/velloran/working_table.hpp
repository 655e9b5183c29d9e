// The editor's working lists of the table selected in the table pane, filled from the table
// registry, and the table model's routines over them.
#pragma once

#include <cstdint>

#include "velloran/tables.hpp"

// Fills the record pane's working list (SectionList) and its last index from a table.
void LoadWorkingRecords(int32_t table);
// Fills the option pane's working list (OptionList), its last index, the table's base and
// whether its layout is known, from a table.
void LoadWorkingOptions(int32_t table);
// The working lists (OptionList, TableBase, TableHasLayout) as a layout.
TableLayout WorkingLayout();
// Where option k of the given record of the selected table begins in the game file.
int32_t OptionFileOffset(int32_t record, int32_t k);
