// Bounded reading of inputs and the visible form of every text that comes from outside.

#include "velloran/cli_bounds.hpp"

#include <string>
#include <string_view>

#include "velloran/cli_source.hpp"
#include "velloran/port/process_port.hpp"

namespace {

// The length of the valid UTF-8 sequence at the start of s, 0 when there is none; C1
// controls (U+0080 to U+009F) count as none.
size_t Utf8Length(std::string_view s) {
  // Read as unsigned, because plain char may be signed and bytes from 0x80 up would then compare
  // as negative.
  auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char lead = byte(0);
  // C0 and C1 could only start overlong forms and F5 upward lies past Unicode's range, so they get
  // 0, as do stray continuation bytes.
  size_t length = lead >= 0xF0 && lead <= 0xF4   ? 4
                  : lead >= 0xE0 && lead <= 0xEF ? 3
                  : lead >= 0xC2 && lead <= 0xDF ? 2
                                                 : 0;
  // A sequence cut off by the end of the text counts as invalid; this test must come before the
  // later bytes are read.
  if (length == 0 || s.size() < length) return 0;
  for (size_t i = 1; i < length; ++i)
    if ((byte(i) & 0xC0) != 0x80) return 0;
  unsigned char second = byte(1);
  if (lead == 0xC2 && second < 0xA0) return 0;  // C1 control
  if (lead == 0xE0 && second < 0xA0) return 0;  // overlong
  if (lead == 0xED && second > 0x9F) return 0;  // surrogate
  if (lead == 0xF0 && second < 0x90) return 0;  // overlong
  if (lead == 0xF4 && second > 0x8F) return 0;  // past U+10FFFF
  return length;
}

// Turns one byte into four characters: 0x1B becomes \x1B.
void AppendEscaped(std::string& out, unsigned char c) {
  static const char digits[] = "0123456789ABCDEF";
  out += "\\x";
  out += digits[c >> 4];
  out += digits[c & 15];
}

bool ReadStandardInput(std::string* text, bool* tooLarge) {
  char buffer[65536];
  for (;;) {
    int got = 0;
    // A failed read returns false even when earlier blocks were already appended to text.
    if (PortReadInput(buffer, sizeof buffer, &got) != 0) return false;
    if (got == 0) return true;
    text->append(buffer, static_cast<size_t>(got));
    // Tested after each block, so an endless input stops soon after the limit. Exactly InputLimit
    // bytes still pass, and the return is true because reading itself worked.
    if (text->size() > InputLimit) {
      *tooLarge = true;
      return true;
    }
  }
}

}  // namespace

// Printable ASCII and valid UTF-8 pass unchanged, everything else is escaped, line breaks and tabs
// included. A backslash is not doubled, so the result is for display, not for converting back.
std::string Visible(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    size_t length = c >= 0x80 ? Utf8Length(text.substr(i)) : 0;
    // Just one byte is escaped before decoding resumes, so a bad lead does not swallow what
    // follows: C3 41 becomes \xC3A.
    if (length == 0) {
      AppendEscaped(out, c);
      ++i;
      continue;
    }
    out.append(text.substr(i, length));
    i += length;
  }
  return out;
}

SourceRead ReadSource(const std::string& source, std::string* text) {
  bool tooLarge = false;
  bool read =
      source == "-" ? ReadStandardInput(text, &tooLarge) : ReadSourceFile(source, text, &tooLarge);
  if (!read) return SourceCannotRead;
  if (tooLarge) {
    // The partial text is dropped, so a caller cannot use a cut-off input as if it were whole.
    text->clear();
    text->shrink_to_fit();
    return SourceTooLarge;
  }
  return SourceReadDone;
}
