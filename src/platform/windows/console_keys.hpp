// Console key events as the bytes a VT terminal sends for the same keys, so that one key
// decoder serves every platform.
#pragma once

#include <windows.h>

// The most bytes one key event turns into.
constexpr int ConsoleKeyBytesMax = 4;

// The bytes of one key event (before its repeat count); 0 for an event that stands for no
// key the program uses: a release, a modifier alone, an Alt or Ctrl combination. A character
// outside the basic plane comes as two events; highSurrogate keeps the first between them.
int ConsoleKeyBytes(const KEY_EVENT_RECORD& key, wchar_t* highSurrogate,
                    unsigned char bytes[ConsoleKeyBytesMax]);
