#include "key_sessions.hpp"

#include <cstdint>
#include <cstdio>

#include "synthetic_game.hpp"
#include "velloran/key_codes.hpp"

namespace {

KeyPress Named(KeyName name) {
  const KeyDefinition& key = KeyTable[name];
  std::vector<unsigned char> codes = {key.Code};
  if (key.Extended) codes = {0, key.Code};
  return {key.Name, codes, key.Terminal};
}

KeyPress Up() {
  return Named(KeyNameUp);
}
KeyPress Down() {
  return Named(KeyNameDown);
}
KeyPress Right() {
  return Named(KeyNameRight);
}
KeyPress Left() {
  return Named(KeyNameLeft);
}
KeyPress PgUp() {
  return Named(KeyNamePgUp);
}
KeyPress PgDn() {
  return Named(KeyNamePgDn);
}
KeyPress Home() {
  return Named(KeyNameHome);
}
KeyPress End() {
  return Named(KeyNameEnd);
}
KeyPress Enter() {
  return Named(KeyNameEnter);
}
KeyPress Space() {
  return Named(KeyNameSpace);
}
KeyPress Backspace() {
  return Named(KeyNameBackspace);
}
KeyPress Character(char c) {
  return {std::string(1, c), {static_cast<unsigned char>(c)}, std::string(1, c)};
}

void Add(KeySession& session, const KeyPress& key, int times = 1) {
  for (int i = 0; i < times; ++i) session.push_back(key);
}

void Type(KeySession& session, const std::string& text) {
  for (char c : text) session.push_back(c == '\b' ? Backspace() : Character(c));
}

// Every list key in the active pane, with enough repeats to scroll a long list both ways.
void ListKeys(KeySession& session) {
  Add(session, Down(), 3);
  Add(session, PgDn(), 4);
  Add(session, End());
  Add(session, Up(), 3);
  Add(session, PgUp(), 4);
  Add(session, Home());
  Add(session, End());
  Add(session, Home());
}

std::string Hex(uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}

}  // namespace

KeySession NavigationTour() {
  KeySession session;
  for (int table = 0; table < 2; ++table) {
    // Table pane: every list key, ending on the table of this round.
    ListKeys(session);
    if (table == 1) Add(session, Down());
    Add(session, Right());  // section pane
    ListKeys(session);
    Add(session, Down(), 5);
    Add(session, Right());  // option pane
    ListKeys(session);
    Add(session, Left());   // section pane
    Add(session, Left());   // table pane
    Add(session, Left());   // option pane, by wrapping around
    Add(session, Right());  // table pane again
  }
  return session;
}

KeySession EditSession() {
  // The reference of "Name code ref." of record 0 as the file holds it, typed back in.
  std::vector<unsigned char> image = MakeSyntheticGame();
  uint32_t nameRef = GetLittleEndian(image, SyntheticOptionOffset(0, NameRefOption), 4);
  uint32_t wsaRef = GetLittleEndian(image, SyntheticOptionOffset(4, WsaRefOption), 4);

  KeySession s;
  Add(s, Right(), 2);  // option pane, record 0
  // Reference dialog: typed with a slip and Backspace, saved.
  Add(s, Down());  // option 1, "Name code ref."
  Add(s, Enter());
  std::string typed = Hex(nameRef);
  Type(s, typed.substr(0, 3) + "7\b" + typed.substr(3));
  Add(s, Enter());
  Add(s, Character('x'));  // back to the option pane
  // Reference dialog canceled half-way.
  Add(s, Enter());
  Type(s, "12a");
  Add(s, Named(KeyNameEsc));
  Add(s, Character('x'));
  // Numeric dialogs on "Hit points" (2-byte): saved, then too large.
  Add(s, Down(), 5);  // option 6
  Add(s, Enter());
  Type(s, "-12\b\b\b300");
  Add(s, Enter());
  Add(s, Character('x'));
  Add(s, Enter());
  Type(s, "40000");
  Add(s, Enter());
  Add(s, Character('x'));
  // "Unknown 015" (unsigned byte): too large; "Upgrades needed" (signed byte): too small,
  // then saved.
  Add(s, Down(), 8);  // option 14
  Add(s, Enter());
  Type(s, "999");
  Add(s, Enter());
  Add(s, Character('x'));
  Add(s, Down());  // option 15
  Add(s, Enter());
  Type(s, "-129");
  Add(s, Enter());
  Add(s, Character('x'));
  Add(s, Enter());
  Type(s, "-12");
  Add(s, Enter());
  Add(s, Character('x'));
  // From the section pane with Space: record 4, the same option, saved.
  Add(s, Left());
  Add(s, Down(), 4);
  Add(s, Space());
  Type(s, "7");
  Add(s, Enter());
  Add(s, Character('x'));
  // "WSA file code ref." of record 4, typed back in as the file holds it.
  Add(s, Home());
  Add(s, Down(), 3);
  Add(s, Enter());
  Type(s, Hex(wsaRef));
  Add(s, Enter());
  Add(s, Character('x'));
  return s;
}

KeyPress QuitKey() {
  return Named(KeyNameEsc);
}

std::vector<unsigned char> ScriptedCodes(const KeySession& session) {
  std::vector<unsigned char> codes;
  for (const KeyPress& key : session) codes.insert(codes.end(), key.codes.begin(), key.codes.end());
  return codes;
}

int KeyReads(const KeySession& session) {
  int n = 0;
  for (const KeyPress& key : session) n += static_cast<int>(key.codes.size());
  return n;
}
