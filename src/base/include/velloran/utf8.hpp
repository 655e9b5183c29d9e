// UTF-8, written once: the decoder of one character and the encoder of one code point, for
// the key decoder, the code page's glyphs, the Windows console's keys and the command line.
#pragma once

#include <cstdint>

// One character at the start of some bytes. Length is its number of bytes when they are a
// whole, well-formed character (no overlong form, no surrogate, nothing past U+10FFFF); 0 when
// the bytes end inside a character that is well-formed so far; -n when the first n bytes are
// no character (n is at least 1: the bytes a reader skips before it looks again).
struct Utf8Char {
  int Length;
  uint32_t CodePoint;
};
Utf8Char DecodeUtf8(const unsigned char* bytes, int count);

// The most bytes of one character.
constexpr int Utf8CharMax = 4;
// Writes the UTF-8 form of a code point (below U+110000) into out; returns its length, 1 to 4.
int EncodeUtf8(uint32_t codePoint, unsigned char* out);
