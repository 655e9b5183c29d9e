// Where options lie in the game file, and the texts of the value column.
#pragma once

#include <cstdint>

#include "velloran/types.hpp"

int32_t DataTypeSize(DataType type);
int32_t OptionsSize(int32_t n);
int32_t OptionFileOffset(int32_t k);
int32_t RefToFileOffset();
// Both fill text with at most ValueTextMax characters.
void ReadRefText(int32_t k, char* text);
void OptionValueText(int32_t k, char* text);
