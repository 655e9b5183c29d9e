// The journal's bytes, little-endian: the magic "VLRNJRNL", its version (4 bytes), its whole
// length (4), the file's volume and index (8 bytes each) and size (8), the number of ranges
// (4), then per range its offset (4), width (1), four old bytes and four new bytes, and last a
// 64-bit FNV-1a checksum of all that comes before it.
//
// A journal shorter than its own length, written by this user, was cut short while it was
// written, before any byte of the game file was, and is only removed. One of full length whose
// checksum fails is damaged and stays. Whatever else lies at the name is not read, written or
// removed.

#include "cli_journal.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include "cli_text.hpp"
#include "velloran/cli_bounds.hpp"
#include "velloran/cli_table.hpp"
#include "velloran/game_file.hpp"
#include "velloran/port/file_port.hpp"
#include "velloran/port/process_port.hpp"
#include "velloran/table_model.hpp"
#include "velloran/tables.hpp"

namespace {

constexpr char Magic[8] = {'V', 'L', 'R', 'N', 'J', 'R', 'N', 'L'};
constexpr uint32_t Version = 2;
constexpr int LengthEnd = 8 + 4 + 4;
constexpr int HeaderSize = LengthEnd + 8 + 8 + 8 + 4;
constexpr int EntrySize = 4 + 1 + RefWidth + RefWidth;
constexpr int MaxEntries = ReadOverlayMax;
// Room for far more ranges than the unit table has options.
constexpr int JournalCapacity = HeaderSize + MaxEntries * EntrySize + 8;
constexpr const char* Ending = ".velloran-journal";
// The longest last part of a name most file systems take.
constexpr size_t NameMax = 255;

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

// What the bytes at the journal's name are.
enum JournalShape {
  ShapeWhole,         // a journal of this version with its checksum, every range in the table
  ShapeCut,           // shorter than its own length
  ShapeDamaged,       // of its full length (or longer), but its checksum or counts do not match
  ShapeOtherVersion,  // the magic of a journal, another version
  ShapeEmpty,
  ShapeNoJournal,  // anything else
  ShapeOutside,    // a range outside the unit table, the only bytes a change writes
};

// The unit table's bytes in the file.
int32_t TableStart() {
  return OptionFileOffset(UnitLayout, 0, 0);
}

int32_t TableEnd() {
  return TableStart() + UnitRecordCount * RecordSize(UnitLayout);
}

bool InsideTable(const JournalEntry& entry) {
  return entry.Width >= 1 && entry.Width <= RefWidth && entry.Offset >= TableStart() &&
         int64_t{entry.Offset} + entry.Width <= TableEnd();
}

JournalShape Decode(const unsigned char* bytes, int count, Journal* journal) {
  if (count == 0) return ShapeEmpty;
  if (count < 8) return ShapeNoJournal;
  bool magic = true;
  bool firstVersion = true;  // tagged "VLRNJRN1", with old bytes only
  for (int i = 0; i < 8; ++i) {
    magic = magic && bytes[i] == static_cast<unsigned char>(Magic[i]);
    firstVersion = firstVersion && bytes[i] == static_cast<unsigned char>(i < 7 ? Magic[i] : '1');
  }
  if (firstVersion) return ShapeOtherVersion;
  if (!magic) return ShapeNoJournal;
  if (count < LengthEnd) return ShapeDamaged;  // the length it was to have is not there
  if (Get(bytes + 8, 4) != Version) return ShapeOtherVersion;
  int64_t length = static_cast<int64_t>(Get(bytes + 12, 4));
  if (length < HeaderSize + 8 || length > JournalCapacity || (length - HeaderSize - 8) % EntrySize)
    return ShapeDamaged;
  if (count < length) return ShapeCut;
  if (count > length) return ShapeDamaged;
  if (Get(bytes + count - 8, 8) != Checksum(bytes, static_cast<size_t>(count - 8)))
    return ShapeDamaged;
  uint64_t entries = Get(bytes + HeaderSize - 4, 4);
  if (static_cast<int64_t>(entries) != (length - HeaderSize - 8) / EntrySize) return ShapeDamaged;
  journal->Facts.Volume = Get(bytes + LengthEnd, 8);
  journal->Facts.Index = Get(bytes + LengthEnd + 8, 8);
  journal->Facts.Size = static_cast<int64_t>(Get(bytes + LengthEnd + 16, 8));
  for (uint64_t e = 0; e < entries; ++e) {
    const unsigned char* at = bytes + HeaderSize + e * EntrySize;
    JournalEntry entry{static_cast<int32_t>(Get(at, 4)), at[4], {}, {}};
    for (int j = 0; j < RefWidth; ++j) {
      entry.Old[j] = at[5 + j];
      entry.New[j] = at[5 + RefWidth + j];
    }
    if (!InsideTable(entry)) return ShapeOutside;
    journal->Entries.push_back(entry);
  }
  return ShapeWhole;
}

std::string Quoted(const std::string& name) {
  return "\"" + name + "\"";
}

JournalVerdict InTheWay(const std::string& name, const std::string& what) {
  Say("a file that is not a journal of velloran is in the way: " + Quoted(name) + " " + what +
      "; it is left as it is (not read, not changed, not removed) and nothing is done: remove " +
      "or rename it to go on");
  return JournalStop;
}

const char* KindText(PortSideKind kind) {
  switch (kind) {
    case PortSideLink:
      return "is a symbolic link";
    case PortSideFolder:
      return "is a directory";
    case PortSideSpecial:
      return "is a FIFO, a device or a socket";
    case PortSideManyNames:
      return "has more than one name (a hard link)";
    case PortSideOtherOwner:
      return "belongs to another user than the game file's owner and you";
    case PortSideOthersWrite:
      return "may be written by other users";
    default:
      return "cannot be read";
  }
}

// The value a range of the unit table holds, as "Tank, Cost".
std::string RangeLabel(const JournalEntry& entry) {
  for (int s = 0; s < UnitRecordCount; ++s)
    for (int k = 0; k < UnitOptionCount; ++k)
      if (OptionFileOffset(UnitLayout, s, k) == entry.Offset)
        return SectionName(s) + ", " + OptionName(k);
  return "offset " + std::to_string(entry.Offset);
}

enum RangeState { RangeOld, RangeNew, RangeNeither };

struct Fit {
  int Error = 0;
  std::vector<RangeState> States;
  std::string Misfits;  // the ranges that hold neither, with what they hold and were to
  int MisfitCount = 0;
};

std::string Misfit(const JournalEntry& entry, const unsigned char* now, bool pastEnd) {
  std::string held =
      pastEnd ? "lies past the file's end" : "holds " + HexString(now, entry.Width, ' ');
  return RangeLabel(entry) + " " + held + ", neither its old bytes " +
         HexString(entry.Old, entry.Width, ' ') + " nor its new bytes " +
         HexString(entry.New, entry.Width, ' ');
}

// What each range of the journal holds in the open file of the given size now.
Fit FitOf(const Journal& journal, int64_t size) {
  Fit fit;
  for (const JournalEntry& entry : journal.Entries) {
    unsigned char now[RefWidth] = {};
    // A put-back past the end would grow the file.
    bool pastEnd = int64_t{entry.Offset} + entry.Width > size;
    GameError read = ReadBytes(entry.Offset, now, entry.Width);
    if (Failed(read)) {
      fit.Error = read.Code;
      return fit;
    }
    bool old = !pastEnd;
    bool fresh = !pastEnd;
    for (int j = 0; j < entry.Width; ++j) {
      old = old && now[j] == entry.Old[j];
      fresh = fresh && now[j] == entry.New[j];
    }
    fit.States.push_back(old ? RangeOld : fresh ? RangeNew : RangeNeither);
    if (old || fresh) continue;
    if (++fit.MisfitCount <= 10)
      fit.Misfits += (fit.Misfits.empty() ? "" : "; ") + Misfit(entry, now, pastEnd);
  }
  if (fit.MisfitCount > 10)
    fit.Misfits += "; and " + std::to_string(fit.MisfitCount - 10) + " more";
  return fit;
}

std::string Values(size_t count) {
  return std::to_string(count) + (count == 1 ? " value" : " values");
}

// Writes the old bytes of the ranges that hold their new ones, forces them to the disk and
// removes the journal. The caller holds the end events, so that the put-back is whole.
int PutBack(const std::string& gameFile, const Journal& journal, const Fit& fit) {
  int error = 0;
  bool wrote = false;
  for (size_t i = 0; i < journal.Entries.size() && error == 0; ++i) {
    if (fit.States[i] != RangeNew) continue;
    const JournalEntry& entry = journal.Entries[i];
    error = WriteBytes(entry.Offset, entry.Old, entry.Width).Code;
    wrote = true;
  }
  if (error == 0 && wrote) error = SyncGameFile().Code;
  if (error == 0) error = RemoveJournal(gameFile);
  return error;
}

// Shows the reads of a mode that only reads as the put-back will leave the file.
void ShowAsPutBack(const Journal& journal, const Fit& fit) {
  std::vector<ReadOverlayRange> ranges;
  for (size_t i = 0; i < journal.Entries.size(); ++i) {
    if (fit.States[i] != RangeNew) continue;
    const JournalEntry& entry = journal.Entries[i];
    ReadOverlayRange range{entry.Offset, entry.Width, {}};
    for (int j = 0; j < RefWidth; ++j) range.Bytes[j] = entry.Old[j];
    ranges.push_back(range);
  }
  SetReadOverlay(ranges.data(), static_cast<int>(ranges.size()));
}

JournalVerdict SettleWhole(const std::string& gameFile, const Journal& journal, JournalUse use) {
  std::string name = JournalName(gameFile);
  FileFacts facts;
  int error = ReadFacts(&facts);
  if (error == 0 && (facts.Volume != journal.Facts.Volume || facts.Index != journal.Facts.Index ||
                     facts.Size != journal.Facts.Size)) {
    Say("the journal " + Quoted(name) + " of a change cut short is for another file than " +
        Quoted(gameFile) + " as it is now (another file, or one of another size); nothing is " +
        "put back and the journal is left: remove it when the file is as it should be");
    return JournalStop;
  }
  Fit fit;
  if (error == 0) fit = FitOf(journal, facts.Size);
  if (error == 0) error = fit.Error;
  if (error != 0) {
    Say("cannot read " + Quoted(gameFile) + " to check the journal " + Quoted(name) +
        " of a change cut short: " + ErrorText(error) + "; nothing is put back");
    return JournalStop;
  }
  if (fit.MisfitCount > 0) {
    Say("the journal " + Quoted(name) + " of a change cut short does not fit " + Quoted(gameFile) +
        " as it is now (replaced, restored from a copy or changed since): " + fit.Misfits +
        "; nothing is put back and the journal is left: remove it when the " +
        "file is as it should be");
    return JournalStop;
  }
  size_t count = journal.Entries.size();
  if (use == JournalInspect) {
    ShowAsPutBack(journal, fit);
    Say(Quoted(gameFile) + ": a change was cut short; the next change (or the editor) puts " +
        "back the old bytes of " + Values(count) + " from its journal " + Quoted(name) +
        "; shown here as they will be then");
    return JournalGoOn;
  }
  // An end event that comes meanwhile acts once the put-back is whole and said.
  PortHoldEndEvents();
  int failed = PutBack(gameFile, journal, fit);
  if (failed != 0)
    Say("cannot put back the change of " + Quoted(gameFile) +
        " that was cut short: " + ErrorText(failed) + "; its journal " + Quoted(name) +
        " is kept, and the next change puts back what is still changed");
  else
    Say(Quoted(gameFile) + ": a change was cut short; the old bytes of " + Values(count) +
        " are back from its journal");
  PortReleaseEndEvents();
  return failed != 0 ? JournalStop : JournalGoOn;
}

JournalVerdict SettleCut(const std::string& gameFile, bool ownedByUser, JournalUse use) {
  std::string name = JournalName(gameFile);
  if (!ownedByUser) return InTheWay(name, "is an incomplete journal written by another user");
  if (use == JournalInspect) {
    Say("the journal " + Quoted(name) + " was cut short before any byte of " + Quoted(gameFile) +
        " was written; the next change (or the editor) removes it");
    return JournalGoOn;
  }
  if (int error = RemoveJournal(gameFile)) {
    Say("cannot remove the incomplete journal " + Quoted(name) + ": " + ErrorText(error));
    return JournalStop;
  }
  Say("removed the incomplete journal " + Quoted(name) +
      ": it was cut short before any byte of the file was written");
  return JournalGoOn;
}

// The last part of a name: what follows the last slash (or backslash).
size_t LastPartStart(const std::string& name) {
  size_t slash = name.find_last_of("/\\");
  return slash == std::string::npos ? 0 : slash + 1;
}

}  // namespace

std::string JournalName(const std::string& gameFile) {
  size_t start = LastPartStart(gameFile);
  if (gameFile.size() - start + std::string(Ending).size() <= NameMax) return gameFile + Ending;
  // The start of the name, cut at a character's first byte, and a checksum of the whole name.
  size_t keep = start + NameMax - std::string(Ending).size() - 17;
  while (keep > start && (static_cast<unsigned char>(gameFile[keep]) & 0xC0) == 0x80) --keep;
  uint64_t hash = Checksum(reinterpret_cast<const unsigned char*>(gameFile.data()) + start,
                           gameFile.size() - start);
  static const char Digits[] = "0123456789abcdef";
  std::string tag = "~";
  for (int i = 15; i >= 0; --i) tag += Digits[(hash >> (4 * i)) & 15];
  return gameFile.substr(0, keep) + tag + Ending;
}

int WriteJournal(const std::string& gameFile, const std::vector<JournalEntry>& entries) {
  FileFacts facts;
  if (int error = ReadFacts(&facts)) return error;
  std::vector<unsigned char> bytes(Magic, Magic + 8);
  Put(bytes, Version, 4);
  Put(bytes, static_cast<uint64_t>(HeaderSize + entries.size() * EntrySize + 8), 4);
  Put(bytes, facts.Volume, 8);
  Put(bytes, facts.Index, 8);
  Put(bytes, static_cast<uint64_t>(facts.Size), 8);
  Put(bytes, entries.size(), 4);
  for (const JournalEntry& entry : entries) {
    Put(bytes, static_cast<uint32_t>(entry.Offset), 4);
    bytes.push_back(static_cast<unsigned char>(entry.Width));
    bytes.insert(bytes.end(), entry.Old, entry.Old + RefWidth);
    bytes.insert(bytes.end(), entry.New, entry.New + RefWidth);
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

JournalVerdict SettleJournal(const std::string& gameFile, JournalUse use) {
  std::string name = JournalName(gameFile);
  std::vector<unsigned char> bytes(static_cast<size_t>(JournalCapacity));
  int got = 0;
  PortSideFacts facts;
  if (int error = PortSideFileRead(name.c_str(), bytes.data(), JournalCapacity, &got, &facts)) {
    Say("cannot look at the journal " + Quoted(name) + ": " + ErrorText(error));
    return JournalStop;
  }
  if (facts.Kind == PortSideAbsent) return JournalGoOn;
  if (facts.Kind != PortSideTrusted) return InTheWay(name, KindText(facts.Kind));
  if (got > JournalCapacity) return InTheWay(name, "is larger than any journal");
  Journal journal;
  switch (Decode(bytes.data(), got, &journal)) {
    case ShapeWhole:
      return SettleWhole(gameFile, journal, use);
    case ShapeCut:
      return SettleCut(gameFile, facts.OwnedByUser, use);
    case ShapeDamaged:
      Say("the journal " + Quoted(name) + " of a change cut short is damaged (its length or " +
          "checksum does not match); it is left, and nothing is put back: " + Quoted(gameFile) +
          " may hold some values of that change; check them, restore the file from a copy or " +
          "a dump if need be, and then remove the journal");
      return JournalStop;
    case ShapeOtherVersion:
      return InTheWay(name, "is a journal of another version of velloran");
    case ShapeEmpty:
      return InTheWay(name, "is empty");
    case ShapeOutside:
      return InTheWay(name, "names bytes outside the unit table, which velloran never writes");
    default:
      return InTheWay(name, "holds no journal of velloran");
  }
}

JournalVerdict RecoverInterruptedChange(const std::string& gameFile) {
  // Where nothing has the journal's name, as at nearly every start, the file is left to the
  // editor alone; anything there is judged under the lock.
  int got = 0;
  PortSideFacts facts;
  unsigned char none[1];
  if (PortSideFileRead(JournalName(gameFile).c_str(), none, 0, &got, &facts) == 0 &&
      facts.Kind == PortSideAbsent)
    return JournalGoOn;
  if (OpenGameFileFor(gameFile.c_str(), PortFileEdit) != PortOpenDone) return JournalGoOn;
  JournalVerdict verdict = SettleJournal(gameFile, JournalRepair);
  GameError closed = CloseGameFile();
  if (verdict == JournalGoOn && Failed(closed)) {
    Say("cannot close " + Quoted(gameFile) +
        " after looking for a journal: " + ErrorText(closed.Code));
    return JournalStop;
  }
  return verdict;
}
