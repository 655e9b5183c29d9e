// Key events to terminal bytes: cursor and paging keys as the sequences of an xterm, typed
// characters as UTF-8, which the key decoder turns into code page 437.

#include "console_keys.hpp"

#include <cstring>

namespace {

constexpr DWORD AltKeys = LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED;
constexpr DWORD CtrlKeys = LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED;

// The sequence of a key that is not a character; nullptr for any other key.
const char* KeySequence(WORD virtualKey) {
  switch (virtualKey) {
    case VK_UP:
      return "\x1b[A";
    case VK_DOWN:
      return "\x1b[B";
    case VK_RIGHT:
      return "\x1b[C";
    case VK_LEFT:
      return "\x1b[D";
    case VK_HOME:
      return "\x1b[H";
    case VK_END:
      return "\x1b[F";
    case VK_PRIOR:
      return "\x1b[5~";
    case VK_NEXT:
      return "\x1b[6~";
    case VK_RETURN:
      return "\r";
    case VK_ESCAPE:
      return "\x1b";
    case VK_BACK:
      return "\b";
    default:
      return nullptr;
  }
}

int Utf8(unsigned long codePoint, unsigned char* bytes) {
  if (codePoint < 0x80) {
    bytes[0] = static_cast<unsigned char>(codePoint);
    return 1;
  }
  if (codePoint < 0x800) {
    bytes[0] = static_cast<unsigned char>(0xC0 | (codePoint >> 6));
    bytes[1] = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
    return 2;
  }
  if (codePoint < 0x10000) {
    bytes[0] = static_cast<unsigned char>(0xE0 | (codePoint >> 12));
    bytes[1] = static_cast<unsigned char>(0x80 | ((codePoint >> 6) & 0x3F));
    bytes[2] = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
    return 3;
  }
  bytes[0] = static_cast<unsigned char>(0xF0 | (codePoint >> 18));
  bytes[1] = static_cast<unsigned char>(0x80 | ((codePoint >> 12) & 0x3F));
  bytes[2] = static_cast<unsigned char>(0x80 | ((codePoint >> 6) & 0x3F));
  bytes[3] = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
  return 4;
}

int CharacterBytes(wchar_t c, wchar_t* highSurrogate, unsigned char* bytes) {
  if (c >= 0xD800 && c <= 0xDBFF) {
    *highSurrogate = c;
    return 0;
  }
  if (c >= 0xDC00 && c <= 0xDFFF) {
    wchar_t high = *highSurrogate;
    *highSurrogate = 0;
    if (high == 0) return 0;
    unsigned long codePoint = 0x10000 + ((static_cast<unsigned long>(high) - 0xD800) << 10) +
                              (static_cast<unsigned long>(c) - 0xDC00);
    return Utf8(codePoint, bytes);
  }
  *highSurrogate = 0;
  return Utf8(c, bytes);
}

}  // namespace

int ConsoleKeyBytes(const KEY_EVENT_RECORD& key, wchar_t* highSurrogate,
                    unsigned char bytes[ConsoleKeyBytesMax]) {
  wchar_t c = key.uChar.UnicodeChar;
  if (!key.bKeyDown) {
    // A character typed as Alt and its code on the numeric pad comes with the release of Alt.
    if (key.wVirtualKeyCode == VK_MENU && c != 0) return CharacterBytes(c, highSurrogate, bytes);
    return 0;
  }
  DWORD state = key.dwControlKeyState;
  bool alt = (state & AltKeys) != 0;
  bool ctrl = (state & CtrlKeys) != 0;
  // Ctrl and Alt together is AltGr, which types characters on many keyboards.
  bool altGr = alt && ctrl && c >= 0x20;
  if ((alt || ctrl) && !altGr) return 0;
  if (!altGr) {
    const char* sequence = KeySequence(key.wVirtualKeyCode);
    if (sequence != nullptr) {
      int length = static_cast<int>(std::strlen(sequence));
      std::memcpy(bytes, sequence, static_cast<size_t>(length));
      return length;
    }
  }
  if (c == 0) return 0;
  return CharacterBytes(c, highSurrogate, bytes);
}
