// Turns the bytes a terminal sends for keys into console key codes. Pure functions over a
// byte buffer, so that a sequence split over several reads decodes like a whole one.
#pragma once

// No key: the bytes are consumed and stand for nothing the program knows.
constexpr int NoKey = -1;

// Milliseconds to wait for the rest of a key: a lone Esc is the Esc key when nothing follows
// within EscDelayMs; a sequence or character already begun gets SequenceDelayMs to complete.
constexpr int EscDelayMs = 50;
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

// Where a sequence too long for the input buffer stands: its bytes so far are dropped and the
// rest is swallowed as it comes, up to its end by the same rules DecodeKey ends it by.
enum SequenceRest {
  RestNone,
  RestCsiNumber,         // ESC [ and digits alone: rxvt's '$' may still end it
  RestParameters,        // ESC [ (or ESC O) and parameter bytes
  RestIntermediates,     // the same, then intermediate bytes (and, malformed, parameter bytes)
  RestEscIntermediates,  // ESC and intermediate bytes, as in ESC ( B
  RestString,            // ESC ] (or P _ ^ X) and the string so far
};

// Input bytes on their way to become keys, in a buffer of the caller's.
struct KeyInput {
  unsigned char* Bytes;
  int Capacity;
  int Length;
  SequenceRest Rest;
};

// Takes the next key from the front of the input and removes its bytes. Length 0: the bytes
// begin a key that needs more of them (never when waitOver is set, which also ends a rest
// whose bytes stopped coming). A sequence that fills the whole buffer is dropped and its
// rest swallowed across any number of reads, so no byte of it ever becomes a key.
KeyStep TakeKey(KeyInput& input, bool waitOver);

// How long to wait for more bytes when TakeKey asked for them or a rest is pending.
int InputWaitMs(const KeyInput& input);

// Finds a cursor position report, ESC [ row ; column R, in the bytes.
struct CursorReport {
  int Start;
  int Length;
  int Row;
  int Column;
};
bool FindCursorReport(const unsigned char* bytes, int count, CursorReport* report);

// Finds the answer to a primary device attributes request, ESC [ ? parameters c, in the
// bytes; Start and Length say where it is (Row and Column are not used).
bool FindDeviceAttributes(const unsigned char* bytes, int count, CursorReport* answer);
