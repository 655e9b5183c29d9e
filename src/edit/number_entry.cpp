// Entry of a signed decimal number bounded by a range. Only characters that can form a number
// of the range's length get through; each is echoed at the cursor.

#include <cstdint>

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

// Characters of the decimal text of n, a minus sign counted, taken at most 10 long.
int DecimalLength(int32_t n) {
  int64_t rest = n;
  int length = rest < 0 ? 1 : 0;
  if (rest < 0) rest = -rest;
  do {
    ++length;
    rest /= 10;
  } while (rest != 0);
  return length < EntryTextMax ? length : EntryTextMax;
}

// The value of an optional "-" and decimal digits; 0 for "" and "-", and for a magnitude
// beyond the largest 32-bit value.
int32_t TextValue(const char* text) {
  bool negative = text[0] == '-';
  int64_t value = 0;
  for (const char* c = text + (negative ? 1 : 0); *c != '\0'; ++c) value = value * 10 + (*c - '0');
  if (value > INT32_MAX) return 0;
  return static_cast<int32_t>(negative ? -value : value);
}

void Accept(char* text, unsigned char c) {
  AppendChar(text, EntryTextMax, static_cast<char>(c));
  PutChar(c);
}

}  // namespace

bool ReadNumber(int32_t min, int32_t max) {
  const int minLength = DecimalLength(min);
  const int maxLength = DecimalLength(max);
  char text[EntryTextMax + 1] = "";
  unsigned char last = 0;
  while (last != EnterKey && last != EscKey) {
    last = NextKey();
    int length = TextLength(text);
    bool signedText = text[0] == '-';
    if (last == '-' && length == 0 && min < 0) {
      Accept(text, last);
    } else if (last >= '0' && last <= '9') {
      if ((signedText && length < minLength) || (!signedText && length < maxLength))
        Accept(text, last);
    } else if (last == BackspaceKey && length > 0) {
      text[length - 1] = '\0';
      PutChar(8);
      PutChar('_');
      PutChar(8);
    }
  }
  EditValue = TextValue(text);
  StatusText[0] = '\0';
  if (last == EscKey) {
    CopyText(StatusText, LongTextMax, "Canceled");
    return false;
  }
  if (EditValue > max) {
    CopyText(StatusText, LongTextMax, "Value too large!");
    return false;
  }
  if (EditValue < min) {
    CopyText(StatusText, LongTextMax, "Value too small!");
    return false;
  }
  return true;
}
