// The editor's view of the table model: the working lists of the table selected in the table
// pane, the record asked for, and the game file.
#pragma once

#include <cstdint>

#include "velloran/game_file.hpp"
#include "velloran/table_model.hpp"
#include "velloran/types.hpp"

// The working lists (OptionList, TableBase, TableHasLayout) as a layout.
TableLayout WorkingLayout();
// The widths of the first n entries of the working option list.
int32_t OptionsSize(int32_t n);
// Where option k of the given record of the selected table begins in the game file.
int32_t OptionFileOffset(int32_t record, int32_t k);
// The file offset that the reference in RefBytes designates.
int32_t RefToFileOffset();
// Both fill text with at most ValueTextMax characters, for option k of the given record.
GameError ReadRefText(int32_t record, int32_t k, char* text);
GameError OptionValueText(int32_t record, int32_t k, char* text);
