// Checks on what the program writes to the terminal.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

// The output is glyphs and cursor handling only: every escape is a control sequence among
// cursor moves, erases, the scroll region, the cursor position and device attributes
// requests, synchronized update and cursor visibility; the only other controls are CR, LF
// and BS; every character is valid UTF-8 that is neither a C0 nor a C1 control.
inline void ExpectGlyphsAndMovesOnly(const std::string& out) {
  size_t i = 0;
  while (i < out.size()) {
    auto b = static_cast<unsigned char>(out[i]);
    if (b == 0x1b) {
      ASSERT_LT(i + 1, out.size()) << "escape at the end";
      ASSERT_EQ(out[i + 1], '[') << "escape other than CSI at " << i;
      size_t j = i + 2;
      while (j < out.size() && static_cast<unsigned char>(out[j]) >= 0x20 &&
             static_cast<unsigned char>(out[j]) <= 0x3F)
        ++j;
      ASSERT_LT(j, out.size()) << "unfinished sequence at " << i;
      std::string seq = out.substr(i, j + 1 - i);
      bool mode =
          seq == "\x1b[?2026h" || seq == "\x1b[?2026l" || seq == "\x1b[?25h" || seq == "\x1b[c";
      bool plain = seq[2] != '?' && std::string("HABCDKJrn").find(out[j]) != std::string::npos;
      EXPECT_TRUE(mode || plain) << "sequence ESC" << seq.substr(1) << " at " << i;
      i = j + 1;
    } else if (b == '\r' || b == '\n' || b == '\b') {
      ++i;
    } else {
      ASSERT_FALSE(b < 0x20 || b == 0x7F) << "control byte " << int(b) << " at " << i;
      ASSERT_FALSE(b >= 0x80 && b < 0xC2) << "stray byte " << int(b) << " at " << i;
      int length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
      ASSERT_LE(i + static_cast<size_t>(length), out.size()) << "cut character at " << i;
      uint32_t cp = length == 1 ? b : b & (0x7Fu >> length);
      for (int k = 1; k < length; ++k) {
        auto c = static_cast<unsigned char>(out[i + static_cast<size_t>(k)]);
        ASSERT_EQ(c & 0xC0, 0x80) << "bad continuation at " << i;
        cp = (cp << 6) | (c & 0x3Fu);
      }
      EXPECT_FALSE(cp >= 0x80 && cp <= 0x9F) << "C1 control at " << i;
      i += static_cast<size_t>(length);
    }
  }
}
