// Key events to terminal bytes: cursor, paging and editing keys as the key table's terminal
// bytes (an xterm's), typed characters as UTF-8, which the key decoder turns into code page
// 437.

#include "console_keys.hpp"

#include <cstring>

#include "velloran/key_codes.hpp"
#include "velloran/utf8.hpp"

namespace {

constexpr DWORD AltKeys = LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED;
constexpr DWORD CtrlKeys = LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED;

// The keys that are no character, each with the key whose terminal bytes it sends.
struct VirtualKey {
  WORD Code;
  KeyName Name;
};
constexpr VirtualKey VirtualKeys[] = {
    {VK_UP, KeyNameUp},      {VK_DOWN, KeyNameDown},      {VK_RIGHT, KeyNameRight},
    {VK_LEFT, KeyNameLeft},  {VK_HOME, KeyNameHome},      {VK_END, KeyNameEnd},
    {VK_PRIOR, KeyNamePgUp}, {VK_NEXT, KeyNamePgDn},      {VK_RETURN, KeyNameEnter},
    {VK_ESCAPE, KeyNameEsc}, {VK_BACK, KeyNameBackspace},
};

// The terminal bytes of a key that is not a character; nullptr for any other key.
const char* KeySequence(WORD virtualKey) {
  for (const VirtualKey& key : VirtualKeys)
    if (key.Code == virtualKey) return KeyTable[key.Name].Terminal;
  return nullptr;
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
    return EncodeUtf8(codePoint, bytes);
  }
  *highSurrogate = 0;
  return EncodeUtf8(c, bytes);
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
