// The edit pane and its entry routines.
#pragma once

#include <cstdint>

#include "velloran/game_file.hpp"

// These hand back a failure of the game file at once, with nothing more shown.
GameError RunEditPane();
GameError EditNumber(int32_t min, int32_t max);
GameError EditReference();

bool ReadNumber(int32_t min, int32_t max);
bool ReadHexBytes(int count);
// The byte that the first two characters of text, two upper-case hexadecimal digits, stand
// for; 0 when either is no such digit.
unsigned char HexToByte(const char* text);
