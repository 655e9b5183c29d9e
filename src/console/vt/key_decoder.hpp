// Turns the bytes a terminal sends for keys into console key codes. Pure functions over a
// byte buffer, so that a sequence split over several reads decodes like a whole one.
#pragma once

// No key: the bytes are consumed and stand for nothing the program knows.
constexpr int NoKey = -1;

// Milliseconds to wait for the rest of a key: a lone Esc is the Esc key when nothing follows
// within EscDelayMs; a sequence or character already begun gets SequenceDelayMs to complete.
constexpr int EscDelayMs = 25;
constexpr int SequenceDelayMs = 100;

struct KeyStep {
  int Length;  // bytes consumed; 0 when the bytes begin a key that needs more of them
  int Key;     // 0 to 255, ExtendedKey | code, or NoKey
};

// Decodes the first key in bytes[0..count), count >= 1. With complete set, no more bytes are
// coming (the wait is over): a started sequence is then taken as it is and Length is never 0.
KeyStep DecodeKey(const unsigned char* bytes, int count, bool complete);

// How long to wait for more bytes when DecodeKey asked for them.
int KeyWaitMs(const unsigned char* bytes, int count);

// Finds a cursor position report, ESC [ row ; column R, in the bytes.
struct CursorReport {
  int Start;
  int Length;
  int Row;
  int Column;
};
bool FindCursorReport(const unsigned char* bytes, int count, CursorReport* report);
