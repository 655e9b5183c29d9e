// UTF-16 text, as Windows tools write "Unicode" text, turned into the UTF-8 the readers take.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "cli_readers.hpp"
#include "velloran/utf8.hpp"

namespace {

uint32_t UnitAt(std::string_view text, size_t i, bool littleEndian) {
  // Through unsigned char first: where plain char is signed, 0xE9 would otherwise widen to
  // 0xFFFFFFE9 and spoil the other byte.
  auto byte = [&](size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(text[k])); };
  return littleEndian ? byte(i) | byte(i + 1) << 8 : byte(i) << 8 | byte(i + 1);
}

void AppendUtf8(std::string* out, uint32_t code) {
  unsigned char bytes[Utf8CharMax];
  int length = EncodeUtf8(code, bytes);
  out->append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
}

}  // namespace

int Utf16Mark(std::string_view text) {
  // Little-endian is 1, big-endian 2; substr shortens itself on a text of under two bytes, which
  // gives 0.
  if (text.substr(0, 2) == "\xFF\xFE") return 1;
  if (text.substr(0, 2) == "\xFE\xFF") return 2;
  return 0;
}

bool LooksLikeUtf16(std::string_view text) {
  size_t pairs = std::min<size_t>(text.size() / 2, 64);
  if (pairs == 0) return false;
  // A zero first byte in ASCII pairs means big-endian, a zero second byte little-endian.
  for (int zeroAt : {0, 1}) {
    size_t matching = 0;
    for (size_t p = 0; p < pairs; ++p) {
      unsigned char zero = static_cast<unsigned char>(text[2 * p + static_cast<size_t>(zeroAt)]);
      unsigned char other =
          static_cast<unsigned char>(text[2 * p + 1 - static_cast<size_t>(zeroAt)]);
      matching += zero == 0 && other != 0 && other < 0x80;
    }
    // Three quarters suffice, so some non-ASCII characters are tolerated: 48 of 64 pairs.
    if (matching * 4 >= pairs * 3) return true;
  }
  return false;
}

bool Utf16ToUtf8(std::string_view text, bool littleEndian, std::string* utf8,
                 std::string* problem) {
  if (text.size() % 2 != 0) {
    *problem = "UTF-16 text of an odd number of bytes; it is cut short";
    return false;
  }
  utf8->reserve(text.size() / 2 + text.size() / 8);
  int line = 1;
  for (size_t i = 0; i < text.size(); i += 2) {
    uint32_t unit = UnitAt(text, i, littleEndian);
    // The last test keeps the second unit inside the text.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < text.size()) {
      uint32_t low = UnitAt(text, i + 2, littleEndian);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // For example, D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        AppendUtf8(utf8, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        // With the loop's own step this passes all four bytes of the pair.
        i += 2;
        continue;
      }
    }
    // Reached by a high half without its low half, or a low half alone; utf8 keeps what was
    // already converted.
    if (unit >= 0xD800 && unit <= 0xDFFF) {
      *problem = "line " + std::to_string(line) + ": a lone UTF-16 surrogate; the text is damaged";
      return false;
    }
    line += unit == '\n';
    AppendUtf8(utf8, unit);
  }
  return true;
}
