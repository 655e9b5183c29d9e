// Code page 437: the glyph of every cell byte, as the terminal is to show it.
#pragma once

#include <cstdint>

// The Unicode code point shown for a cell byte. Byte 0 is a blank; 1 to 31 and 127 are the
// code page's pictographs, so that no cell byte ever reaches the terminal as a control.
uint16_t Cp437CodePoint(unsigned char cell);
// Writes the UTF-8 form of the glyph of a cell byte into out (room for 3 bytes); returns its
// length, 1 to 3.
int Cp437Utf8(unsigned char cell, char* out);
// The byte 128 to 255 whose glyph is the code point, or -1 when the code page has none.
int Cp437FromCodePoint(uint32_t codePoint);
