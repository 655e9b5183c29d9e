// Routines on bounded texts (see types.hpp).
#pragma once

#include <cstdint>

// Copies src into dst, which holds at most capacity characters plus the terminator.
void CopyText(char* dst, int capacity, const char* src);
// Appends one character when there is room; returns whether it was appended.
bool AppendChar(char* dst, int capacity, char c);
int TextLength(const char* text);

// The decimal text of n, with a leading '-' when negative; text has room for DecimalTextMax
// characters plus the terminator.
constexpr int DecimalTextMax = 11;
void DecimalText(int32_t n, char* text);
// Two upper-case hexadecimal digits per byte, the pairs separated by separator unless it is
// '\0'; text has room for 3 * count characters.
void HexText(const unsigned char* bytes, int count, char separator, char* text);
// The lower-case form of an ASCII letter; any other character as it is.
char AsciiLower(char c);
// Whether the first count characters of a and b are equal but for the case of ASCII letters.
bool SameIgnoringCase(const char* a, const char* b, int count);
// The value of one hexadecimal digit in either case, or -1 for any other character.
int HexDigitValue(char c);
