// Bounded text routines.

#include "velloran/text.hpp"

// Keeps texts within capacity by dropping what does not fit; dst needs capacity + 1 bytes for the
// terminator.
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
  // At capacity 3, "abc" is full and stays unchanged.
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
