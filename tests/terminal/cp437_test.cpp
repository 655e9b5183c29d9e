// The code page 437 table: every byte shows as a printable glyph in valid UTF-8.

#include "velloran/cp437.hpp"

#include <gtest/gtest.h>

#include <set>

namespace {

// Decodes one UTF-8 character, insisting on the shortest form; -1 when malformed.
int32_t DecodeUtf8(const char* s, int length) {
  auto b = [&](int i) { return static_cast<unsigned char>(s[i]); };
  if (length == 1) return b(0) < 0x80 ? b(0) : -1;
  for (int i = 1; i < length; ++i)
    if ((b(i) & 0xC0) != 0x80) return -1;
  if (length == 2 && (b(0) & 0xE0) == 0xC0) {
    int32_t cp = ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    return cp >= 0x80 ? cp : -1;
  }
  if (length == 3 && (b(0) & 0xF0) == 0xE0) {
    int32_t cp = ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    return cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF) ? cp : -1;
  }
  return -1;
}

TEST(Cp437, EveryByteIsAPrintableGlyphInValidUtf8) {
  for (int b = 0; b < 256; ++b) {
    unsigned char cell = static_cast<unsigned char>(b);
    char out[4] = {};
    int length = Cp437Utf8(cell, out);
    ASSERT_GE(length, 1) << b;
    ASSERT_LE(length, 3) << b;
    int32_t cp = DecodeUtf8(out, length);
    EXPECT_EQ(cp, Cp437CodePoint(cell)) << b;
    EXPECT_GE(cp, 0x20) << "C0 control for byte " << b;
    EXPECT_NE(cp, 0x7F) << "DEL for byte " << b;
    EXPECT_FALSE(cp >= 0x80 && cp <= 0x9F) << "C1 control for byte " << b;
    for (int i = 0; i < length; ++i) {
      unsigned char o = static_cast<unsigned char>(out[i]);
      EXPECT_FALSE(o < 0x20 || o == 0x7F) << "control byte in the glyph of " << b;
    }
  }
}

TEST(Cp437, AsciiShowsAsItselfAndTheRestAsDistinctGlyphs) {
  for (int b = 0x20; b < 0x7F; ++b) EXPECT_EQ(Cp437CodePoint(static_cast<unsigned char>(b)), b);
  std::set<uint16_t> seen;
  for (int b = 1; b < 256; ++b) {
    if (b == ' ') continue;
    EXPECT_TRUE(seen.insert(Cp437CodePoint(static_cast<unsigned char>(b))).second)
        << "glyph of byte " << b << " shown for another byte too";
  }
}

TEST(Cp437, KnownGlyphs) {
  struct Glyph {
    unsigned char Cell;
    uint16_t CodePoint;
  };
  const Glyph glyphs[] = {
      {0, 0x20},     {1, 0x263A},   {2, 0x263B},   {13, 0x266A},  {27, 0x2190},  {31, 0x25BC},
      {127, 0x2302}, {128, 0x00C7}, {130, 0x00E9}, {155, 0x00A2}, {158, 0x20A7}, {164, 0x00F1},
      {176, 0x2591}, {179, 0x2502}, {186, 0x2551}, {196, 0x2500}, {201, 0x2554}, {205, 0x2550},
      {219, 0x2588}, {224, 0x03B1}, {225, 0x00DF}, {230, 0x00B5}, {236, 0x221E}, {249, 0x2219},
      {250, 0x00B7}, {254, 0x25A0}, {255, 0x00A0},
  };
  for (const Glyph& g : glyphs) EXPECT_EQ(Cp437CodePoint(g.Cell), g.CodePoint) << int(g.Cell);
}

TEST(Cp437, CodePointsMapBackToTheHighBytes) {
  for (int b = 128; b < 256; ++b)
    EXPECT_EQ(Cp437FromCodePoint(Cp437CodePoint(static_cast<unsigned char>(b))), b);
  // Look-alikes that keyboards give for some glyphs.
  EXPECT_EQ(Cp437FromCodePoint(0x03B2), 225);  // beta for the sharp s
  EXPECT_EQ(Cp437FromCodePoint(0x03BC), 230);  // Greek mu for the micro sign
  // ASCII, the pictographs of the control bytes and code points without a glyph: none.
  for (uint32_t cp : {0x41u, 0x263Au, 0x2302u, 0x20ACu, 0x1F600u, 0x0080u})
    EXPECT_EQ(Cp437FromCodePoint(cp), -1) << cp;
}

}  // namespace
