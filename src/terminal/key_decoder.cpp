// Key decoding. Cursor and paging keys come in the forms of the usual terminals (xterm and
// its kin, the Linux console, rxvt, screen and tmux); every other escape sequence is
// swallowed whole so that none of its bytes is mistaken for typing. A control sequence is
// ESC [, parameter bytes (0x30 to 0x3F), intermediate bytes (0x20 to 0x2F) and one final
// byte (0x40 to 0x7E); one with a parameter byte after an intermediate is malformed and is
// still swallowed up to its final byte. CAN and SUB cancel any sequence and are swallowed
// with it; an ESC inside one ends it and begins the next.

#include "velloran/key_decoder.hpp"

#include <cstring>

#include "velloran/cp437.hpp"
#include "velloran/key_codes.hpp"
#include "velloran/utf8.hpp"

namespace {

constexpr unsigned char Esc = 0x1B;
constexpr unsigned char Bel = 0x07;
constexpr unsigned char Can = 0x18;
constexpr unsigned char Sub = 0x1A;
constexpr KeyStep NeedMore = {0, NoKey};
constexpr int DefaultParameter = -1;
constexpr int MaxParameters = 2;

bool IsParameterByte(unsigned char b) {
  return b >= 0x30 && b <= 0x3F;
}
bool IsIntermediateByte(unsigned char b) {
  return b >= 0x20 && b <= 0x2F;
}
bool IsFinalByte(unsigned char b) {
  return b >= 0x40 && b <= 0x7E;
}
// The final byte of an escape sequence with intermediates (ESC ( B, ESC SP F).
bool IsEscapeFinalByte(unsigned char b) {
  return b >= 0x30 && b <= 0x7E;
}
bool CancelsSequence(unsigned char b) {
  return b == Can || b == Sub;
}
bool IsDigit(unsigned char b) {
  return b >= '0' && b <= '9';
}

// The body of a control sequence from b[start]: where its parameter bytes end, where the body
// ends (count when it goes on past the bytes there are), and whether a parameter byte came
// after an intermediate.
struct SequenceBody {
  int ParameterEnd;
  int End;
  bool Malformed;
};

SequenceBody ScanBody(const unsigned char* b, int start, int count) {
  int i = start;
  while (i < count && IsParameterByte(b[i])) ++i;
  SequenceBody body = {i, i, false};
  while (i < count && (IsIntermediateByte(b[i]) || IsParameterByte(b[i]))) {
    if (IsParameterByte(b[i])) body.Malformed = true;
    ++i;
  }
  body.End = i;
  return body;
}

// How a sequence ends at the byte after its body: a final byte or CAN/SUB is taken with it,
// anything else (ESC, another control, a character) is left to be decoded next.
int SequenceEnd(unsigned char b, int at, bool isFinal) {
  return isFinal || CancelsSequence(b) ? at + 1 : at;
}

// The numeric parameters of a sequence: digits separated by ';', at most MaxParameters.
struct Parameters {
  int Count;  // -1 when the parameter bytes are anything else
  int Values[MaxParameters];
};

Parameters ParseParameters(const unsigned char* bytes, int count) {
  Parameters p = {0, {DefaultParameter, DefaultParameter}};
  if (count == 0) return p;
  p.Count = 1;
  for (int i = 0; i < count; ++i) {
    unsigned char b = bytes[i];
    if (b == ';') {
      if (p.Count == MaxParameters) return {-1, {}};
      ++p.Count;
    } else if (b >= '0' && b <= '9') {
      int& v = p.Values[p.Count - 1];
      if (v == DefaultParameter) v = 0;
      if (v < 10000) v = v * 10 + (b - '0');
    } else {
      return {-1, {}};
    }
  }
  return p;
}

// A modifier parameter that leaves the key as it is: none, 1 (no modifier) or 2 (Shift).
bool PlainOrShift(int modifier) {
  return modifier == DefaultParameter || modifier == 1 || modifier == 2;
}

int CursorKey(unsigned char final) {
  switch (final) {
    case 'A':
      return KeyUp;
    case 'B':
      return KeyDown;
    case 'C':
      return KeyRight;
    case 'D':
      return KeyLeft;
    case 'H':
      return KeyHome;
    case 'F':
      return KeyEnd;
    default:
      return NoKey;
  }
}

// The keys of the numbered forms ESC [ n ~ (and rxvt's shifted ESC [ n $).
int NumberedKey(int n) {
  switch (n) {
    case 1:
    case 7:
      return KeyHome;
    case 4:
    case 8:
      return KeyEnd;
    case 5:
      return KeyPgUp;
    case 6:
      return KeyPgDn;
    default:
      return NoKey;
  }
}

// The key of a cursor form with parameters: none, or a first parameter of 1 (or empty) and
// a modifier that is none or Shift.
int ModifiedCursorKey(const Parameters& p, unsigned char final) {
  if (p.Count == 0) return CursorKey(final);
  if (p.Count < 0 || (p.Values[0] != DefaultParameter && p.Values[0] != 1)) return NoKey;
  if (p.Count == 2 && !PlainOrShift(p.Values[1])) return NoKey;
  return CursorKey(final);
}

int CsiKey(const Parameters& p, bool intermediates, unsigned char final) {
  if (p.Count < 0 || intermediates) return NoKey;
  if (final == '~') {
    if (p.Count == 0) return NoKey;
    if (p.Count == 2 && !PlainOrShift(p.Values[1])) return NoKey;
    return NumberedKey(p.Values[0]);
  }
  if (p.Count == 0) {
    // rxvt's shifted arrows.
    switch (final) {
      case 'a':
        return KeyUp;
      case 'b':
        return KeyDown;
      case 'c':
        return KeyRight;
      case 'd':
        return KeyLeft;
      default:
        break;
    }
  }
  return ModifiedCursorKey(p, final);
}

// The application keypad: ESC O followed by a letter for each key of the numeric pad.
int KeypadKey(unsigned char final) {
  if (final == 'M') return 13;
  if (final == 'X') return '=';
  if (final >= 'p' && final <= 'y') return '0' + (final - 'p');
  switch (final) {
    case 'j':
      return '*';
    case 'k':
      return '+';
    case 'l':
      return ',';
    case 'm':
      return '-';
    case 'n':
      return '.';
    case 'o':
      return '/';
    default:
      return NoKey;
  }
}

// ESC [ ...: a control sequence from the terminal.
KeyStep DecodeCsi(const unsigned char* b, int count, bool complete) {
  constexpr int Start = 2;
  if (count <= Start) return complete ? KeyStep{count, NoKey} : NeedMore;
  // The Linux console's function keys, ESC [ [ A to ESC [ [ E.
  if (b[Start] == '[') {
    if (count <= Start + 1) return complete ? KeyStep{count, NoKey} : NeedMore;
    return {IsFinalByte(b[Start + 1]) ? Start + 2 : Start + 1, NoKey};
  }
  int parameterEnd = Start;
  while (parameterEnd < count && IsParameterByte(b[parameterEnd])) ++parameterEnd;
  bool privateForm = parameterEnd > Start && b[Start] >= '<';
  // rxvt ends its shifted Home, End and paging keys with '$' after one number; after other
  // parameters '$' is an intermediate, as in the mode report ESC [ 1 ; 2 $ y.
  if (parameterEnd < count && b[parameterEnd] == '$') {
    Parameters p = ParseParameters(b + Start, parameterEnd - Start);
    if (p.Count == 1) return {parameterEnd + 1, NumberedKey(p.Values[0])};
  }
  SequenceBody body = ScanBody(b, Start, count);
  int i = body.End;
  if (i == count) return complete ? KeyStep{count, NoKey} : NeedMore;
  if (!IsFinalByte(b[i])) return {SequenceEnd(b[i], i, false), NoKey};
  unsigned char final = b[i];
  int length = i + 1;
  // An X10 mouse report carries three raw bytes after ESC [ M.
  if (final == 'M' && i == Start) {
    if (count < length + 3) return complete ? KeyStep{count, NoKey} : NeedMore;
    return {length + 3, NoKey};
  }
  if (privateForm || body.Malformed) return {length, NoKey};
  Parameters p = ParseParameters(b + Start, parameterEnd - Start);
  return {length, CsiKey(p, i > parameterEnd, final)};
}

// ESC O ...: a single-shift form, sent for cursor keys in application mode and for the
// application keypad.
KeyStep DecodeSs3(const unsigned char* b, int count, bool complete) {
  constexpr int Start = 2;
  SequenceBody body = ScanBody(b, Start, count);
  int i = body.End;
  if (i == count) return complete ? KeyStep{count, NoKey} : NeedMore;
  if (!IsFinalByte(b[i])) return {SequenceEnd(b[i], i, false), NoKey};
  unsigned char final = b[i];
  int length = i + 1;
  if (i > body.ParameterEnd) return {length, NoKey};
  Parameters p = ParseParameters(b + Start, i - Start);
  if (p.Count == 0) {
    int key = CursorKey(final);
    return {length, key != NoKey ? key : KeypadKey(final)};
  }
  // Older xterms put the modifier alone: ESC O 2 A.
  if (p.Count == 1 && PlainOrShift(p.Values[0]) && p.Values[0] != DefaultParameter)
    return {length, CursorKey(final)};
  return {length, ModifiedCursorKey(p, final)};
}

// ESC ] (OSC), ESC P (DCS), ESC _ (APC), ESC ^ (PM), ESC X (SOS): a string ended by
// ESC \ or BEL, or cancelled by CAN or SUB.
KeyStep DecodeString(const unsigned char* b, int count, bool complete) {
  for (int i = 2; i < count; ++i) {
    if (b[i] == Bel || CancelsSequence(b[i])) return {i + 1, NoKey};
    if (b[i] != Esc) continue;
    if (i + 1 == count) break;
    // A new escape sequence ends a string left unterminated.
    return {b[i + 1] == '\\' ? i + 2 : i, NoKey};
  }
  return complete ? KeyStep{count, NoKey} : NeedMore;
}

bool StartsString(unsigned char b) {
  return b == ']' || b == 'P' || b == '_' || b == '^' || b == 'X';
}

// ESC, intermediate bytes and a final byte: character set designations (ESC ( B) and
// announcements (ESC SP F), which terminals may echo or a paste may carry.
KeyStep DecodeEscapeIntermediates(const unsigned char* b, int count, bool complete) {
  int i = 1;
  while (i < count && IsIntermediateByte(b[i])) ++i;
  if (i == count) return complete ? KeyStep{count, NoKey} : NeedMore;
  return {SequenceEnd(b[i], i, IsEscapeFinalByte(b[i])), NoKey};
}

// A UTF-8 character: its code-page-437 byte, or no key when the code page has none or the
// bytes are malformed.
KeyStep DecodeUtf8Key(const unsigned char* b, int count, bool complete) {
  Utf8Char c = DecodeUtf8(b, count);
  if (c.Length == 0) return complete ? KeyStep{count, NoKey} : NeedMore;
  if (c.Length < 0) return {-c.Length, NoKey};
  int cell = Cp437FromCodePoint(c.CodePoint);
  return {c.Length, cell >= 0 ? cell : NoKey};
}

KeyStep DecodeEscape(const unsigned char* b, int count, bool complete) {
  if (count == 1) return complete ? KeyStep{1, Esc} : NeedMore;
  unsigned char next = b[1];
  if (next == Esc) return {1, Esc};  // two Esc presses
  if (next == '[') return DecodeCsi(b, count, complete);
  if (next == 'O') return DecodeSs3(b, count, complete);
  if (StartsString(next)) return DecodeString(b, count, complete);
  if (IsIntermediateByte(next)) return DecodeEscapeIntermediates(b, count, complete);
  // Esc with a key at once: an Alt combination, which the program has no use for.
  if (next >= 0x80) {
    KeyStep character = DecodeUtf8Key(b + 1, count - 1, complete);
    if (character.Length == 0) return NeedMore;
    return {1 + character.Length, NoKey};
  }
  return {2, NoKey};
}

// Where a sequence that fills the whole buffer stands; the bytes to drop now (all of them, but
// a string's last Esc, which may begin its terminator).
int BeginRest(const unsigned char* b, int count, SequenceRest* rest) {
  *rest = RestNone;
  if (count < 2 || b[0] != Esc) return count;
  if (b[1] == '[' || b[1] == 'O') {
    SequenceBody body = ScanBody(b, 2, count);
    bool digitsAlone = b[1] == '[';
    for (int i = 2; i < count && digitsAlone; ++i) digitsAlone = IsDigit(b[i]);
    if (body.ParameterEnd < count)
      *rest = RestIntermediates;
    else
      *rest = digitsAlone ? RestCsiNumber : RestParameters;
    return count;
  }
  if (IsIntermediateByte(b[1])) {
    *rest = RestEscIntermediates;
    return count;
  }
  if (StartsString(b[1])) {
    *rest = RestString;
    return b[count - 1] == Esc ? count - 1 : count;
  }
  return count;
}

// Swallows the bytes of a pending rest; returns how many, with the rest ended (RestNone)
// where its end came. The byte that ends a sequence cut short is left for DecodeKey.
int SwallowRest(SequenceRest* rest, const unsigned char* b, int count, bool waitOver) {
  int i = 0;
  while (i < count) {
    unsigned char c = b[i];
    switch (*rest) {
      case RestCsiNumber:
        if (IsDigit(c)) {
          ++i;
          continue;
        }
        // rxvt ends its shifted Home, End and paging keys with '$'.
        if (c == '$') {
          *rest = RestNone;
          return i + 1;
        }
        *rest = RestParameters;
        continue;
      case RestParameters:
        if (IsParameterByte(c)) {
          ++i;
          continue;
        }
        if (IsIntermediateByte(c)) {
          *rest = RestIntermediates;
          continue;
        }
        *rest = RestNone;
        return SequenceEnd(c, i, IsFinalByte(c));
      case RestIntermediates:
        if (IsIntermediateByte(c) || IsParameterByte(c)) {
          ++i;
          continue;
        }
        *rest = RestNone;
        return SequenceEnd(c, i, IsFinalByte(c));
      case RestEscIntermediates:
        if (IsIntermediateByte(c)) {
          ++i;
          continue;
        }
        *rest = RestNone;
        return SequenceEnd(c, i, IsEscapeFinalByte(c));
      case RestString:
        if (c == Bel || CancelsSequence(c)) {
          *rest = RestNone;
          return i + 1;
        }
        if (c != Esc) {
          ++i;
          continue;
        }
        if (i + 1 == count) {
          // An Esc at the end may begin the terminator: keep it until more comes.
          if (!waitOver) return i;
          *rest = RestNone;
          return i + 1;
        }
        // A new escape sequence ends a string left unterminated.
        *rest = RestNone;
        return b[i + 1] == '\\' ? i + 2 : i;
      case RestNone:
        return i;
    }
  }
  return i;
}

void Consume(KeyInput& input, int count) {
  input.Length -= count;
  std::memmove(input.Bytes, input.Bytes + count, static_cast<size_t>(input.Length));
}

}  // namespace

KeyStep TakeKey(KeyInput& input, bool waitOver) {
  if (input.Rest != RestNone) {
    if (input.Length == 0) {
      if (waitOver) input.Rest = RestNone;
      return NeedMore;
    }
    int swallowed = SwallowRest(&input.Rest, input.Bytes, input.Length, waitOver);
    if (swallowed > 0) {
      Consume(input, swallowed);
      return {swallowed, NoKey};
    }
    if (input.Rest != RestNone) return NeedMore;
  }
  if (input.Length == 0) return NeedMore;
  KeyStep step = DecodeKey(input.Bytes, input.Length, waitOver);
  if (step.Length == 0 && input.Length == input.Capacity)
    step = {BeginRest(input.Bytes, input.Length, &input.Rest), NoKey};
  if (step.Length > 0) Consume(input, step.Length);
  return step;
}

int InputWaitMs(const KeyInput& input) {
  if (input.Rest != RestNone) return SequenceDelayMs;
  return KeyWaitMs(input.Bytes, input.Length);
}

KeyStep DecodeKey(const unsigned char* bytes, int count, bool complete) {
  unsigned char b = bytes[0];
  if (b == Esc) return DecodeEscape(bytes, count, complete);
  if (b >= 0x80) return DecodeUtf8Key(bytes, count, complete);
  switch (b) {
    case 0:
      // Character 0 would announce a cursor key to the program.
      return {1, NoKey};
    case '\r':
    case '\n':
      // Enter, whether the terminal sends CR or, in newline mode or from Ctrl+J, LF.
      return {1, '\r'};
    case 127:
      return {1, 8};
    default:
      return {1, b};
  }
}

int KeyWaitMs(const unsigned char* bytes, int count) {
  return count == 1 && bytes[0] == Esc ? EscDelayMs : SequenceDelayMs;
}

bool FindCursorReport(const unsigned char* bytes, int count, CursorReport* report) {
  for (int start = 0; start + 1 < count; ++start) {
    if (bytes[start] != Esc || bytes[start + 1] != '[') continue;
    int values[2] = {0, 0};
    int i = start + 2;
    bool ok = true;
    for (int k = 0; k < 2 && ok; ++k) {
      int digits = 0;
      while (i < count && bytes[i] >= '0' && bytes[i] <= '9') {
        if (values[k] < 100000) values[k] = values[k] * 10 + (bytes[i] - '0');
        ++i;
        ++digits;
      }
      char expected = k == 0 ? ';' : 'R';
      ok = digits > 0 && i < count && bytes[i] == expected;
      ++i;
    }
    if (!ok) continue;
    *report = {start, i - start, values[0], values[1]};
    return true;
  }
  return false;
}

bool FindDeviceAttributes(const unsigned char* bytes, int count, CursorReport* answer) {
  for (int start = 0; start + 2 < count; ++start) {
    if (bytes[start] != Esc || bytes[start + 1] != '[' || bytes[start + 2] != '?') continue;
    int i = start + 3;
    while (i < count && ((bytes[i] >= '0' && bytes[i] <= '9') || bytes[i] == ';')) ++i;
    if (i == count || bytes[i] != 'c') continue;
    *answer = {start, i + 1 - start, 0, 0};
    return true;
  }
  return false;
}
