// The key table and the small screen routines that the shell shares with the edit dialogs.

#include "velloran/shell.hpp"

#include "velloran/console.hpp"
#include "velloran/key_codes.hpp"

static_assert(KeyNameCount == 12, "the key table and KeyCodes list the same keys");
const unsigned char KeyCodes[12] = {
    KeyTable[KeyNameUp].Code,    KeyTable[KeyNameDown].Code,      KeyTable[KeyNameLeft].Code,
    KeyTable[KeyNameRight].Code, KeyTable[KeyNameSpace].Code,     KeyTable[KeyNameEnter].Code,
    KeyTable[KeyNameEsc].Code,   KeyTable[KeyNameBackspace].Code, KeyTable[KeyNamePgUp].Code,
    KeyTable[KeyNamePgDn].Code,  KeyTable[KeyNameHome].Code,      KeyTable[KeyNameEnd].Code,
};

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
