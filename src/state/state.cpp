// Definitions of the module-level state (see velloran/state.hpp).

#include "velloran/state.hpp"

// Sets the state's starting values: the table pane is active, and whatever has no initializer is
// zeroed before any code runs.
int32_t Pane = TablePane;
PaneState PaneStates[PaneCount + 1];

char SectionList[SectionSlots][LongTextMax + 1];
OptionEntry OptionList[OptionSlots];
int32_t TableBase = 0;
bool TableHasLayout = true;

unsigned char RefBytes[RefWidth];
int32_t EditValue = 0;
char StatusText[LongTextMax + 1];
unsigned char Key = 0;
bool ValueColumnShowsValues = false;
