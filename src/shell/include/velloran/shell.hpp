// The application shell's routines and key table that the edit dialogs use as well.
#pragma once

// The console code of each key, indexed by KeyName (velloran/key_codes.hpp).
extern const unsigned char KeyCodes[12];

void ClearWorkArea();
void WaitKey();
