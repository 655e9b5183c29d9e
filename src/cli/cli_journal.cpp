// The journal's bytes, little-endian: the tag "VLRNJRN1", the file's volume and index (8 bytes
// each) and size (8), the number of entries (4), then per entry its offset (4), width (1) and
// four old bytes, and last a 64-bit FNV-1a checksum of all that comes before it. A journal
// whose checksum does not match was cut short while it was written, before any byte of the
// game file was, and is only removed.

#include "velloran/cli_journal.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include "velloran/cli_bounds.hpp"
#include "velloran/game_file.hpp"
#include "velloran/port/file_port.hpp"
#include "velloran/port/process_port.hpp"

namespace {

constexpr char Tag[8] = {'V', 'L', 'R', 'N', 'J', 'R', 'N', '1'};
constexpr int HeaderSize = 8 + 8 + 8 + 8 + 4;
constexpr int EntrySize = 4 + 1 + 4;
// Room for far more entries than the unit table has options.
constexpr int JournalCapacity = HeaderSize + 4096 * EntrySize + 8;

uint64_t Checksum(const unsigned char* bytes, size_t count) {
  uint64_t hash = 1469598103934665603ull;
  for (size_t i = 0; i < count; ++i) {
    hash ^= bytes[i];
    hash *= 1099511628211ull;
  }
  return hash;
}

void Put(std::vector<unsigned char>& out, uint64_t value, int count) {
  for (int i = 0; i < count; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

uint64_t Get(const unsigned char* bytes, int count) {
  uint64_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
  return value;
}

struct FileFacts {
  uint64_t Volume = 0;
  uint64_t Index = 0;
  int64_t Size = 0;
};

int ReadFacts(FileFacts* facts) {
  if (int error = PortFileIdentity(&facts->Volume, &facts->Index)) return error;
  return PortFileSize(&facts->Size);
}

struct Journal {
  FileFacts Facts;
  std::vector<JournalEntry> Entries;
};

// False when the bytes are no complete journal.
bool Decode(const unsigned char* bytes, int count, Journal* journal) {
  if (count < HeaderSize + 8) return false;
  for (int i = 0; i < 8; ++i)
    if (bytes[i] != static_cast<unsigned char>(Tag[i])) return false;
  uint64_t entries = Get(bytes + 32, 4);
  if (entries > 4096 || count != HeaderSize + static_cast<int>(entries) * EntrySize + 8)
    return false;
  if (Get(bytes + count - 8, 8) != Checksum(bytes, static_cast<size_t>(count - 8))) return false;
  journal->Facts.Volume = Get(bytes + 8, 8);
  journal->Facts.Index = Get(bytes + 16, 8);
  journal->Facts.Size = static_cast<int64_t>(Get(bytes + 24, 8));
  for (uint64_t e = 0; e < entries; ++e) {
    const unsigned char* at = bytes + HeaderSize + e * EntrySize;
    JournalEntry entry{static_cast<int32_t>(Get(at, 4)), at[4], {at[5], at[6], at[7], at[8]}};
    // Old bytes always lie inside the file: putting them back never grows it.
    if (entry.Width < 1 || entry.Width > 4 || entry.Offset < 0 ||
        int64_t{entry.Offset} + entry.Width > journal->Facts.Size)
      return false;
    journal->Entries.push_back(entry);
  }
  return true;
}

void Say(const std::string& message) {
  PortSay(("velloran: " + Visible(message) + "\n").c_str());
}

std::string ErrorText(int code) {
  char text[256];
  PortErrorText(code, text, sizeof text);
  return text;
}

// Puts the journal's old bytes back into the open file and forces them to the disk.
int PutBack(const Journal& journal) {
  for (const JournalEntry& entry : journal.Entries)
    if (int error = PortFileWrite(entry.Offset, entry.Old, entry.Width)) return error;
  return PortFileSync();
}

}  // namespace

std::string JournalName(const std::string& gameFile) {
  return gameFile + ".velloran-journal";
}

int WriteJournal(const std::string& gameFile, const std::vector<JournalEntry>& entries) {
  FileFacts facts;
  if (int error = ReadFacts(&facts)) return error;
  std::vector<unsigned char> bytes(Tag, Tag + 8);
  Put(bytes, facts.Volume, 8);
  Put(bytes, facts.Index, 8);
  Put(bytes, static_cast<uint64_t>(facts.Size), 8);
  Put(bytes, entries.size(), 4);
  for (const JournalEntry& entry : entries) {
    Put(bytes, static_cast<uint32_t>(entry.Offset), 4);
    bytes.push_back(static_cast<unsigned char>(entry.Width));
    bytes.insert(bytes.end(), entry.Old, entry.Old + 4);
  }
  Put(bytes, Checksum(bytes.data(), bytes.size()), 8);
  std::string name = JournalName(gameFile);
  if (int error = PortSideFileCreate(name.c_str())) return error;
  int error = PortSideFileWrite(bytes.data(), static_cast<int>(bytes.size()));
  if (error == 0) error = PortSideFileSync();
  int closed = PortSideFileClose();
  if (error == 0) error = closed;
  if (error == 0) error = PortSyncFolderOf(name.c_str());
  if (error != 0) PortSideFileRemove(name.c_str());
  return error;
}

int RemoveJournal(const std::string& gameFile) {
  std::string name = JournalName(gameFile);
  if (int error = PortSideFileRemove(name.c_str())) return error;
  return PortSyncFolderOf(name.c_str());
}

int RecoverInterruptedChange(const std::string& gameFile) {
  std::string name = JournalName(gameFile);
  std::vector<unsigned char> bytes(static_cast<size_t>(JournalCapacity));
  int got = 0;
  bool exists = false;
  if (int error = PortSideFileRead(name.c_str(), bytes.data(), JournalCapacity, &got, &exists)) {
    Say("cannot read the journal \"" + name + "\": " + ErrorText(error));
    return 1;
  }
  if (!exists) return -1;
  Journal journal;
  if (!Decode(bytes.data(), got, &journal)) {
    if (int error = RemoveJournal(gameFile)) {
      Say("cannot remove the incomplete journal \"" + name + "\": " + ErrorText(error));
      return 1;
    }
    Say("removed the incomplete journal \"" + name +
        "\": it was cut short before any byte of the file was written");
    return -1;
  }
  // The old bytes go back under exclusive use, as any change is written.
  PortOpenStatus status = OpenGameFileFor(gameFile.c_str(), PortFileEdit);
  if (status != PortOpenDone) {
    Say("found the journal \"" + name + "\" of an interrupted change, but cannot open \"" +
        gameFile + "\" to put its old values back" +
        (status == PortOpenInUse ? ": in use by another program" : ""));
    return 1;
  }
  FileFacts facts;
  int error = ReadFacts(&facts);
  bool same = error == 0 && facts.Volume == journal.Facts.Volume &&
              facts.Index == journal.Facts.Index && facts.Size == journal.Facts.Size;
  if (error == 0 && !same) {
    PortFileClose(false);
    Say("the journal \"" + name + "\" is for another file than \"" + gameFile +
        "\" as it is now (another file, or one of another size); left alone: remove it when " +
        "the file is as it should be");
    return 1;
  }
  PortHoldEndEvents();
  if (error == 0) error = PutBack(journal);
  if (error == 0) error = RemoveJournal(gameFile);
  int closed = PortFileClose(true);
  if (error == 0) error = closed;
  PortReleaseEndEvents();
  if (error != 0) {
    Say("cannot put back the interrupted change of \"" + gameFile + "\" from its journal \"" +
        name + "\": " + ErrorText(error) + "; the journal is kept for the next run");
    return 1;
  }
  size_t count = journal.Entries.size();
  Say("\"" + gameFile + "\": a change was cut short; the old bytes of " + std::to_string(count) +
      (count == 1 ? " value" : " values") + " are back from its journal");
  return -1;
}
