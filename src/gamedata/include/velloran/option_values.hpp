// The current values of options: their byte form, the ranges the edit dialog takes, and the
// text of the value column when it shows values instead of widths.
#pragma once

#include <cstdint>

#include "velloran/types.hpp"

// When true the value column shows the current value of every 1- and 2-byte option, read from
// the game file at every draw, instead of the option's width.
extern bool ValueColumnShowsValues;

// The range the edit dialog takes for a numeric data type; false for a reference or an
// unknown type.
bool OptionRange(DataType type, int32_t* min, int32_t* max);
// The value of a numeric option from its bytes in file order: unsigned bytes for 0 and 4,
// signed for 1, signed 16-bit for 2, 5, 6 and 7, unsigned 16-bit for 8 and 9.
int32_t DecodeOptionBytes(DataType type, const unsigned char* bytes);
// The bytes in file order that the edit dialog writes for a value of a numeric type.
void EncodeOptionValue(DataType type, int32_t value, unsigned char* bytes);
// The value column's text for option k of the given record: the decoded current value of a 1-
// or 2-byte option, otherwise what OptionValueText gives. At most ValueTextMax characters.
void CurrentValueText(int32_t record, int32_t k, char* text);
