// Definitions of the module-level state (see velloran/state.hpp).

#include "velloran/state.hpp"

int32_t Pane = TablePane;
PaneState PaneStates[PaneCount + 1];
const PaneRect PaneRects[PaneCount + 1] = {
    {0, 0, 0, 0},      // unused: panes are numbered from 1
    {3, 4, 25, 5},     // table pane
    {3, 9, 25, 23},    // section pane
    {32, 4, 54, 23},   // option pane
    {17, 12, 38, 18},  // edit pane
};

char SectionList[SectionSlots][LongTextMax + 1];
OptionEntry OptionList[OptionSlots];
int32_t TableBase = 0;
bool TableHasLayout = true;

unsigned char RefBytes[4];
int32_t EditValue = 0;
char StatusText[LongTextMax + 1];
unsigned char Key = 0;
