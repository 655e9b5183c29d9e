// The edit pane and its entry routines.
#pragma once

#include <cstdint>

void RunEditPane();
void EditNumber(int32_t min, int32_t max);
void EditReference();

bool ReadNumber(int32_t min, int32_t max);
bool ReadHexBytes(int count);
unsigned char HexToByte(const char* text);
// Fills text with two hexadecimal digits.
void ByteToHex(unsigned char b, char* text);
