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
unsigned char HexToByte(const char* text);
// Fills text with two hexadecimal digits.
void ByteToHex(unsigned char b, char* text);
