// Module-level state of the editor; it lives for the whole run.
#pragma once

#include <cstdint>

#include "velloran/panes.hpp"
#include "velloran/types.hpp"

constexpr unsigned char QuitMarker = 255;

extern int32_t Pane;                         // number of the active pane, 1 to 4
extern PaneState PaneStates[PaneCount + 1];  // indexed 1 to 4

// Working copies of the built-in tables for the table selected in the table pane.
extern char SectionList[SectionSlots][LongTextMax + 1];
extern OptionEntry OptionList[OptionSlots];
extern int32_t TableBase;
// False while the selected table has no known record layout: nothing of the file is shown
// or written for it.
extern bool TableHasLayout;

extern unsigned char RefBytes[RefWidth];  // a reference, most significant byte first
extern int32_t EditValue;
extern char StatusText[LongTextMax + 1];
extern unsigned char Key;
// When true the value column shows the current value of every 1- and 2-byte option, read from
// the game file at every draw, instead of the option's width.
extern bool ValueColumnShowsValues;
