// The application shell's routines and key table that the edit dialogs use as well.
#pragma once

extern const unsigned char KeyCodes[12];

void ClearWorkArea();
void WaitKey();
