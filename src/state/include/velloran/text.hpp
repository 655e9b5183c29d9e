// Routines on bounded texts (see types.hpp).
#pragma once

// Copies src into dst, which holds at most capacity characters plus the terminator.
void CopyText(char* dst, int capacity, const char* src);
// Appends one character when there is room; returns whether it was appended.
bool AppendChar(char* dst, int capacity, char c);
int TextLength(const char* text);
