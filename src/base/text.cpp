// Bounded text routines.

#include "velloran/text.hpp"

#include <cstdint>

// Fills, measures, compares and converts NUL-terminated character arrays that the caller owns. A
// capacity counts characters without the terminator, so the array behind it needs one byte more.
void CopyText(char* dst, int capacity, const char* src) {
  int n = 0;
  while (n < capacity && src[n] != '\0') {
    dst[n] = src[n];
    ++n;
  }
  dst[n] = '\0';
}

bool AppendChar(char* dst, int capacity, char c) {
  int n = TextLength(dst);
  if (n >= capacity) return false;
  dst[n] = c;
  dst[n + 1] = '\0';
  return true;
}

int TextLength(const char* text) {
  int n = 0;
  while (text[n] != '\0') ++n;
  return n;
}

void DecimalText(int32_t n, char* text) {
  char digits[DecimalTextMax];
  int count = 0;
  // Work on the negative magnitude so that the smallest value needs no special case.
  int64_t rest = n < 0 ? n : -static_cast<int64_t>(n);
  // The test comes last so that 0 still yields one digit.
  do {
    // Division truncates toward zero, so the remainder is 0 to -9 and subtracting it gives the
    // digit: -42 yields '2', then '4', which the last loop copies in reverse.
    digits[count++] = static_cast<char>('0' - rest % 10);
    rest /= 10;
  } while (rest != 0);
  int length = 0;
  if (n < 0) text[length++] = '-';
  while (count > 0) text[length++] = digits[--count];
  text[length] = '\0';
}

void HexText(const unsigned char* bytes, int count, char separator, char* text) {
  static const char digits[] = "0123456789ABCDEF";
  int length = 0;
  for (int i = 0; i < count; ++i) {
    if (i > 0 && separator != '\0') text[length++] = separator;
    text[length++] = digits[bytes[i] >> 4];
    text[length++] = digits[bytes[i] & 15];
  }
  text[length] = '\0';
}

char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Does not stop at a terminator, so both arrays must have count readable characters unless they
// differ earlier.
bool SameIgnoringCase(const char* a, const char* b, int count) {
  for (int i = 0; i < count; ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}
