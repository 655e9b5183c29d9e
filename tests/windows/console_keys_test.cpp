/*
 * Feeds hand-built key events to ConsoleKeyBytes and compares the collected bytes with what a
 * terminal would send for the same keys. A single test walks a table of cases; a helper passes the
 * events of a case through in order and joins their bytes, carrying the pending surrogate from one
 * event to the next. Keys that must give nothing expect an empty string, so a stray byte fails as
 * surely as a missing one.
 */
#include "console_keys.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Fields not set here, such as the scan code, stay zero through the empty initializer, so a case
// depends on nothing but the four arguments.
KEY_EVENT_RECORD KeyEvent(bool down, WORD virtualKey, wchar_t c, DWORD state = 0) {
  KEY_EVENT_RECORD key = {};
  key.bKeyDown = down ? TRUE : FALSE;
  key.wRepeatCount = 1;
  key.wVirtualKeyCode = virtualKey;
  key.uChar.UnicodeChar = c;
  key.dwControlKeyState = state;
  return key;
}

std::string BytesOf(const std::vector<KEY_EVENT_RECORD>& events) {
  std::string bytes;
  // Holds the first half of a surrogate pair between calls: 0xD83D then 0xDE00 make U+1F600, the
  // bytes F0 9F 98 80. It starts at 0 for each case, so no half carries over and a lone low
  // surrogate gives nothing.
  wchar_t high = 0;
  for (const KEY_EVENT_RECORD& key : events) {
    unsigned char out[ConsoleKeyBytesMax];
    int n = ConsoleKeyBytes(key, &high, out);
    // Appended by count, as the buffer has no terminator; an event without bytes returns 0 and
    // adds nothing.
    bytes.append(reinterpret_cast<const char*>(out), static_cast<size_t>(n));
  }
  return bytes;
}

struct KeyCase {
  const char* Name;
  std::vector<KEY_EVENT_RECORD> Events;
  std::string Bytes;
};

TEST(ConsoleKeysTest, KeyEventsGiveTheBytesOfATerminal) {
  const KeyCase cases[] = {
      {"up", {KeyEvent(true, VK_UP, 0)}, "\x1b[A"},
      {"down", {KeyEvent(true, VK_DOWN, 0)}, "\x1b[B"},
      {"right", {KeyEvent(true, VK_RIGHT, 0)}, "\x1b[C"},
      {"left", {KeyEvent(true, VK_LEFT, 0)}, "\x1b[D"},
      {"home", {KeyEvent(true, VK_HOME, 0)}, "\x1b[H"},
      {"end", {KeyEvent(true, VK_END, 0)}, "\x1b[F"},
      {"page up", {KeyEvent(true, VK_PRIOR, 0)}, "\x1b[5~"},
      {"page down", {KeyEvent(true, VK_NEXT, 0)}, "\x1b[6~"},
      {"shifted arrow", {KeyEvent(true, VK_UP, 0, SHIFT_PRESSED)}, "\x1b[A"},
      {"enhanced arrow", {KeyEvent(true, VK_DOWN, 0, ENHANCED_KEY)}, "\x1b[B"},
      {"enter", {KeyEvent(true, VK_RETURN, L'\r')}, "\r"},
      // wine gives Esc without its character, Windows with it.
      {"esc without character", {KeyEvent(true, VK_ESCAPE, 0)}, "\x1b"},
      {"esc with character", {KeyEvent(true, VK_ESCAPE, 27)}, "\x1b"},
      {"backspace", {KeyEvent(true, VK_BACK, 8)}, "\x7f"},
      {"letter", {KeyEvent(true, 'A', L'a')}, "a"},
      {"shifted letter", {KeyEvent(true, 'A', L'A', SHIFT_PRESSED)}, "A"},
      {"digit", {KeyEvent(true, '7', L'7')}, "7"},
      {"accented letter", {KeyEvent(true, 0xDE, L'\u00e9')}, "\xc3\xa9"},
      {"no-break space", {KeyEvent(true, VK_SPACE, L'\u00a0')}, "\xc2\xa0"},
      {"box drawing", {KeyEvent(true, 0, L'\u2550')}, "\xe2\x95\x90"},
      {"outside the basic plane",
       {KeyEvent(true, 0, static_cast<wchar_t>(0xD83D)),
        KeyEvent(true, 0, static_cast<wchar_t>(0xDE00))},
       "\xf0\x9f\x98\x80"},
      {"lone low surrogate", {KeyEvent(true, 0, static_cast<wchar_t>(0xDE00))}, ""},
      {"character typed as Alt and numbers", {KeyEvent(false, VK_MENU, L'\u00a0')}, "\xc2\xa0"},
      {"AltGr character", {KeyEvent(true, 'Q', L'@', RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED)}, "@"},
      {"release", {KeyEvent(false, VK_UP, 0), KeyEvent(false, 'A', L'a')}, ""},
      {"modifier alone",
       {KeyEvent(true, VK_SHIFT, 0, SHIFT_PRESSED),
        KeyEvent(true, VK_CONTROL, 0, LEFT_CTRL_PRESSED),
        KeyEvent(true, VK_MENU, 0, LEFT_ALT_PRESSED), KeyEvent(true, VK_CAPITAL, 0)},
       ""},
      {"alt letter", {KeyEvent(true, 'X', L'x', LEFT_ALT_PRESSED)}, ""},
      {"alt arrow", {KeyEvent(true, VK_UP, 0, RIGHT_ALT_PRESSED)}, ""},
      {"ctrl letter", {KeyEvent(true, 'A', 1, LEFT_CTRL_PRESSED)}, ""},
      {"ctrl arrow", {KeyEvent(true, VK_LEFT, 0, RIGHT_CTRL_PRESSED)}, ""},
      {"function key", {KeyEvent(true, VK_F1, 0)}, ""},
  };
  for (const KeyCase& c : cases) EXPECT_EQ(BytesOf(c.Events), c.Bytes) << c.Name;
}

}  // namespace
