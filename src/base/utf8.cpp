// UTF-8 decoding and encoding of one character.

#include "velloran/utf8.hpp"

#include <cstdint>

// Converts between bytes and code points, one character at a time. The decoder takes from the lead
// byte how many bytes follow and which range the first of them may have, then shifts in six bits
// from each. It reads the lead byte before looking at count, so count must be at least 1.
Utf8Char DecodeUtf8(const unsigned char* bytes, int count) {
  unsigned char lead = bytes[0];
  int extra;
  uint32_t cp;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1;
    cp = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2;
    cp = lead & 0x0Fu;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3;
    cp = lead & 0x07u;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
  } else if (lead < 0x80) {
    return {1, lead};
  } else {
    return {-1, 0};
  }
  for (int i = 1; i <= extra; ++i) {
    // Bytes before the end have already passed, so E2 82 with a count of 2 gives 0, while E2 41
    // gives -1.
    if (i == count) return {0, 0};
    unsigned char c = bytes[i];
    if (c < low || c > high) return {-i, 0};
    // The narrowed range applies to the second byte alone.
    low = 0x80;
    high = 0xBF;
    cp = (cp << 6) | (c & 0x3Fu);
  }
  return {extra + 1, cp};
}

int EncodeUtf8(uint32_t codePoint, unsigned char* out) {
  if (codePoint < 0x80) {
    out[0] = static_cast<unsigned char>(codePoint);
    return 1;
  }
  if (codePoint < 0x800) {
    out[0] = static_cast<unsigned char>(0xC0 | (codePoint >> 6));
    out[1] = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
    return 2;
  }
  // U+20AC becomes E2 82 AC here.
  if (codePoint < 0x10000) {
    out[0] = static_cast<unsigned char>(0xE0 | (codePoint >> 12));
    out[1] = static_cast<unsigned char>(0x80 | ((codePoint >> 6) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
    return 3;
  }
  out[0] = static_cast<unsigned char>(0xF0 | (codePoint >> 18));
  out[1] = static_cast<unsigned char>(0x80 | ((codePoint >> 12) & 0x3F));
  out[2] = static_cast<unsigned char>(0x80 | ((codePoint >> 6) & 0x3F));
  out[3] = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
  return 4;
}
