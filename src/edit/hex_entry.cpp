// Entry of bytes as pairs of hexadecimal digits, echoed in upper case with a blank after each
// complete pair; a short entry is completed with "0" digits.

#include "velloran/console.hpp"
#include "velloran/edit.hpp"
#include "velloran/key_codes.hpp"
#include "velloran/shell.hpp"
#include "velloran/state.hpp"
#include "velloran/text.hpp"

namespace {

const unsigned char& EnterKey = KeyCodes[KeyNameEnter];
const unsigned char& EscKey = KeyCodes[KeyNameEsc];
const unsigned char& BackspaceKey = KeyCodes[KeyNameBackspace];

// The entry is echoed in upper case, so only those digits are taken.
bool IsHexDigit(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// Appends a digit to the entry and echoes it, with a blank once its pair is complete.
void AppendDigit(char* text, unsigned char c) {
  AppendChar(text, EntryTextMax, static_cast<char>(c));
  PutChar(c);
  if (TextLength(text) % 2 == 0) PutChar(' ');
}

}  // namespace

bool ReadHexBytes(int count) {
  const int complete = 2 * count < EntryTextMax ? 2 * count : EntryTextMax;
  char text[EntryTextMax + 1] = "";
  unsigned char last = 0;
  while (last != EnterKey && last != EscKey) {
    last = NextKey();
    if (last >= 'a' && last <= 'f') last = static_cast<unsigned char>(last - 32);
    int length = TextLength(text);
    if (IsHexDigit(last) && length < complete) {
      AppendDigit(text, last);
    } else if (last == BackspaceKey && length > 0) {
      if (length % 2 == 0) PutChar(8);
      text[length - 1] = '\0';
      PutChar(8);
      PutChar('_');
      PutChar(8);
    }
  }
  while (TextLength(text) < complete) AppendDigit(text, '0');
  int length = TextLength(text);
  for (int i = 0; i < RefWidth; ++i) RefBytes[i] = 2 * i < length ? HexToByte(text + 2 * i) : 0;
  StatusText[0] = '\0';
  if (last == EscKey) {
    CopyText(StatusText, LongTextMax, "Canceled");
    return false;
  }
  return true;
}

unsigned char HexToByte(const char* text) {
  auto high = static_cast<unsigned char>(text[0]);
  if (!IsHexDigit(high)) return 0;
  auto low = static_cast<unsigned char>(text[1]);
  if (!IsHexDigit(low)) return 0;
  return static_cast<unsigned char>(HexDigitValue(static_cast<char>(high)) * 16 +
                                    HexDigitValue(static_cast<char>(low)));
}
