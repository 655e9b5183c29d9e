// Bounded reading of inputs and the visible form of every text that comes from outside.

#include "velloran/cli_bounds.hpp"

#include <string>
#include <string_view>

#include "cli_source.hpp"
#include "velloran/port/process_port.hpp"
#include "velloran/text.hpp"
#include "velloran/utf8.hpp"

namespace {

// The length of the valid UTF-8 sequence at the start of s, 0 when there is none; C1
// controls (U+0080 to U+009F) count as none.
size_t Utf8Length(std::string_view s) {
  Utf8Char c = DecodeUtf8(reinterpret_cast<const unsigned char*>(s.data()),
                          static_cast<int>(s.size() < Utf8CharMax ? s.size() : Utf8CharMax));
  if (c.Length <= 0 || (c.CodePoint >= 0x80 && c.CodePoint <= 0x9F)) return 0;
  return static_cast<size_t>(c.Length);
}

void AppendEscaped(std::string& out, unsigned char c) {
  char digits[3];
  HexText(&c, 1, '\0', digits);
  out += "\\x";
  out += digits;
}

bool ReadStandardInput(std::string* text, bool* tooLarge, int* error) {
  char buffer[65536];
  for (;;) {
    int got = 0;
    *error = PortReadInput(buffer, sizeof buffer, &got);
    if (*error != 0) return false;
    if (got == 0) return true;
    text->append(buffer, static_cast<size_t>(got));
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

SourceRead ReadSource(const std::string& source, std::string* text, int* error) {
  bool tooLarge = false;
  *error = 0;
  bool read = source == "-" ? ReadStandardInput(text, &tooLarge, error)
                            : ReadSourceFile(source, text, &tooLarge, error);
  if (!read) return SourceCannotRead;
  if (tooLarge) {
    text->clear();
    text->shrink_to_fit();
    return SourceTooLarge;
  }
  return SourceReadDone;
}
