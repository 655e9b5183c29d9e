// Where options lie in the game file, and the texts of the value column.
#pragma once

#include <cstdint>

#include "velloran/types.hpp"

// The width in bytes of a data type; 0 for -1 and for any type the program does not know.
int32_t DataTypeSize(DataType type);
int32_t OptionsSize(int32_t n);
// Where option k of the given record of the selected table begins in the game file.
int32_t OptionFileOffset(int32_t record, int32_t k);
int32_t RefToFileOffset();
// Both fill text with at most ValueTextMax characters, for option k of the given record.
void ReadRefText(int32_t record, int32_t k, char* text);
void OptionValueText(int32_t record, int32_t k, char* text);
