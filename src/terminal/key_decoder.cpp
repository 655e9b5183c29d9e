// Key decoding. Cursor and paging keys come in the forms of the usual terminals (xterm and
// its kin, the Linux console, rxvt, screen and tmux); every other escape sequence is
// swallowed whole so that none of its bytes is mistaken for typing.

#include "key_decoder.hpp"

#include <cstring>

#include "velloran/cp437.hpp"
#include "velloran/key_codes.hpp"

namespace {

constexpr unsigned char Esc = 0x1B;
constexpr unsigned char Bel = 0x07;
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
  int i = Start;
  while (i < count && IsParameterByte(b[i])) ++i;
  int parameterEnd = i;
  bool privateForm = parameterEnd > Start && b[Start] >= '<';
  // rxvt ends its shifted Home, End and paging keys with '$'.
  if (i < count && b[i] == '$' && !privateForm && parameterEnd > Start) {
    Parameters p = ParseParameters(b + Start, parameterEnd - Start);
    return {i + 1, p.Count == 1 ? NumberedKey(p.Values[0]) : NoKey};
  }
  while (i < count && IsIntermediateByte(b[i])) ++i;
  if (i == count) return complete ? KeyStep{count, NoKey} : NeedMore;
  if (!IsFinalByte(b[i])) return {i, NoKey};  // cut short: the stray byte is decoded next
  unsigned char final = b[i];
  int length = i + 1;
  // An X10 mouse report carries three raw bytes after ESC [ M.
  if (final == 'M' && parameterEnd == Start && i == Start) {
    if (count < length + 3) return complete ? KeyStep{count, NoKey} : NeedMore;
    return {length + 3, NoKey};
  }
  if (privateForm) return {length, NoKey};
  Parameters p = ParseParameters(b + Start, parameterEnd - Start);
  return {length, CsiKey(p, i > parameterEnd, final)};
}

// ESC O ...: a single-shift form, sent for cursor keys in application mode and for the
// application keypad.
KeyStep DecodeSs3(const unsigned char* b, int count, bool complete) {
  constexpr int Start = 2;
  int i = Start;
  while (i < count && IsParameterByte(b[i])) ++i;
  if (i == count) return complete ? KeyStep{count, NoKey} : NeedMore;
  if (!IsFinalByte(b[i])) return {i, NoKey};
  unsigned char final = b[i];
  int length = i + 1;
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
// ESC \ or BEL.
KeyStep DecodeString(const unsigned char* b, int count, bool complete) {
  for (int i = 2; i < count; ++i) {
    if (b[i] == Bel) return {i + 1, NoKey};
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

// A UTF-8 character: its code-page-437 byte, or no key when the code page has none or the
// bytes are malformed.
KeyStep DecodeUtf8(const unsigned char* b, int count, bool complete) {
  unsigned char lead = b[0];
  int extra;
  uint32_t cp;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1;
    cp = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2;
    cp = lead & 0x0Fu;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3;
    cp = lead & 0x07u;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
  } else {
    return {1, NoKey};
  }
  for (int i = 1; i <= extra; ++i) {
    if (i == count) return complete ? KeyStep{count, NoKey} : NeedMore;
    unsigned char c = b[i];
    if (c < low || c > high) return {i, NoKey};
    low = 0x80;
    high = 0xBF;
    cp = (cp << 6) | (c & 0x3Fu);
  }
  int cell = Cp437FromCodePoint(cp);
  return {extra + 1, cell >= 0 ? cell : NoKey};
}

KeyStep DecodeEscape(const unsigned char* b, int count, bool complete) {
  if (count == 1) return complete ? KeyStep{1, Esc} : NeedMore;
  unsigned char next = b[1];
  if (next == Esc) return {1, Esc};  // two Esc presses
  if (next == '[') return DecodeCsi(b, count, complete);
  if (next == 'O') return DecodeSs3(b, count, complete);
  if (StartsString(next)) return DecodeString(b, count, complete);
  // Esc with a key at once: an Alt combination, which the program has no use for.
  if (next >= 0x80) {
    KeyStep character = DecodeUtf8(b + 1, count - 1, complete);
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
  if (b[1] == '[') {
    int i = 2;
    while (i < count && IsParameterByte(b[i])) ++i;
    if (i == count) {
      *rest = count > 2 && b[2] >= '<' ? RestCsiPrivateParameters : RestCsiParameters;
      return count;
    }
    *rest = RestCsiIntermediates;
    return count;
  }
  if (b[1] == 'O') {
    *rest = RestSs3;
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
      case RestCsiParameters:
      case RestCsiPrivateParameters:
        if (IsParameterByte(c)) {
          ++i;
          continue;
        }
        // rxvt ends its shifted Home, End and paging keys with '$'.
        if (c == '$' && *rest == RestCsiParameters) {
          *rest = RestNone;
          return i + 1;
        }
        if (IsIntermediateByte(c)) {
          *rest = RestCsiIntermediates;
          continue;
        }
        *rest = RestNone;
        return IsFinalByte(c) ? i + 1 : i;
      case RestCsiIntermediates:
        if (IsIntermediateByte(c)) {
          ++i;
          continue;
        }
        *rest = RestNone;
        return IsFinalByte(c) ? i + 1 : i;
      case RestSs3:
        if (IsParameterByte(c)) {
          ++i;
          continue;
        }
        *rest = RestNone;
        return IsFinalByte(c) ? i + 1 : i;
      case RestString:
        if (c == Bel) {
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
  if (b >= 0x80) return DecodeUtf8(bytes, count, complete);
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
