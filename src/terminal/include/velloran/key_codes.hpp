// The keys the program knows, defined once: the codes the console hands out for each and the
// bytes an xterm-like terminal sends for it. The shell's key table, the terminal driver, the
// tests, the benchmarks and the screenshot tool all take them from here.
#pragma once

// The keys, in the order of the shell's key table.
enum KeyName {
  KeyNameUp,
  KeyNameDown,
  KeyNameLeft,
  KeyNameRight,
  KeyNameSpace,
  KeyNameEnter,
  KeyNameEsc,
  KeyNameBackspace,
  KeyNamePgUp,
  KeyNamePgDn,
  KeyNameHome,
  KeyNameEnd,
  KeyNameCount,
};

struct KeyDefinition {
  const char* Name;      // as tests, benchmarks and tools spell it
  bool Extended;         // handed out as character 0 followed by Code (cursor and paging keys)
  unsigned char Code;    // the console code (the second one of an extended key)
  const char* Terminal;  // the bytes an xterm-like terminal sends for it
};

inline constexpr KeyDefinition KeyTable[KeyNameCount] = {
    {"Up", true, 'H', "\x1b[A"},    {"Down", true, 'P', "\x1b[B"},   {"Left", true, 'K', "\x1b[D"},
    {"Right", true, 'M', "\x1b[C"}, {"Space", false, ' ', " "},      {"Enter", false, 13, "\r"},
    {"Esc", false, 27, "\x1b"},     {"Backspace", false, 8, "\x7f"}, {"PgUp", true, 'I', "\x1b[5~"},
    {"PgDn", true, 'Q', "\x1b[6~"}, {"Home", true, 'G', "\x1b[H"},   {"End", true, 'O', "\x1b[F"},
};

// The terminal driver's value of a key: a character 0 to 255, or ExtendedKey | code for a
// cursor or paging key, which the console hands out as 0 followed by the code.
constexpr int ExtendedKey = 0x100;
constexpr int DriverKey(KeyName name) {
  return KeyTable[name].Extended ? ExtendedKey | KeyTable[name].Code : KeyTable[name].Code;
}
constexpr int KeyUp = DriverKey(KeyNameUp);
constexpr int KeyDown = DriverKey(KeyNameDown);
constexpr int KeyLeft = DriverKey(KeyNameLeft);
constexpr int KeyRight = DriverKey(KeyNameRight);
constexpr int KeyPgUp = DriverKey(KeyNamePgUp);
constexpr int KeyPgDn = DriverKey(KeyNamePgDn);
constexpr int KeyHome = DriverKey(KeyNameHome);
constexpr int KeyEnd = DriverKey(KeyNameEnd);
