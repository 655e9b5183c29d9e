// The key table and the small screen routines that the shell shares with the edit dialogs.

#include "velloran/shell.hpp"

#include "velloran/console.hpp"

const unsigned char KeyCodes[12] = {'H', 'P', 'K', 'M', ' ', 13, 27, 8, 'I', 'Q', 'G', 'O'};

void ClearWorkArea() {
  for (int row = 3; row <= 25; ++row) {
    PutCursor(1, row);
    EraseToLineEnd();
  }
}

void WaitKey() {
  PutCursor(1, 25);
  WaitUntilKeyReady();
  NextKey();
}
