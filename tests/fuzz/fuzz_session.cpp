#include "fuzz_session.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "synthetic_game.hpp"
#include "velloran/app.hpp"
#include "velloran/console.hpp"
#include "velloran/key_codes.hpp"
#include "velloran/key_decoder.hpp"
#include "velloran/state.hpp"
#include "velloran/table_model.hpp"
#include "velloran/tables.hpp"

namespace {

std::string Folder;
std::vector<unsigned char> Shadow;  // what the file must hold
std::string Failure;
int OpenedFile = -1;

void Fail(const std::string& what) {
  if (Failure.empty()) Failure = what;
}

// The folder and its game file go at the end of the process, so that replays and fuzz runs
// leave nothing behind in /dev/shm or /tmp (a crash leaves them for inspection).
void LeaveFolder() {
  std::string file = Folder + "/DUNE2.EXE";
  unlink(file.c_str());
  rmdir(Folder.c_str());
}

void EnterFolder() {
  if (!Folder.empty()) return;
  // Under TMPDIR when it is set; otherwise tmpfs when there is one: the editor syncs the
  // file, which costs nothing there.
  const char* tmpdir = std::getenv("TMPDIR");
  std::string first = tmpdir != nullptr && tmpdir[0] != '\0' ? tmpdir : "/dev/shm";
  std::string shm = first + "/velloran-fuzz-XXXXXX";
  char tmp[] = "/tmp/velloran-fuzz-XXXXXX";
  char* made = mkdtemp(shm.data());
  if (made == nullptr) made = mkdtemp(tmp);
  if (made == nullptr) std::abort();
  Folder = made;
  std::atexit(LeaveFolder);
  if (chdir(Folder.c_str()) != 0) std::abort();
}

bool ScreenShows(int column, int row, const char* text) {
  for (int i = 0; text[i] != '\0'; ++i)
    if (ConsoleCell(column + i, row) != static_cast<unsigned char>(text[i])) return false;
  return true;
}

void CheckPanes() {
  for (int p = 1; p <= 3; ++p) {
    const PaneState& s = PaneStates[p];
    if (s.Cursor < 0 || s.Cursor > s.Rows || s.Top < 0 || s.Top > s.Max - s.Rows)
      Fail("pane " + std::to_string(p) + " out of bounds");
  }
  if (Pane == EditPane) {
    if (ConsoleCell(15, 5) != 201) Fail("pane 4 active without the edit dialog on screen");
  } else if (Pane < 1 || Pane > 3) {
    Fail("active pane " + std::to_string(Pane));
  }
}

// After "Saved." the shadow takes the bytes the accepted value must have given.
void ApplySavedValue() {
  int32_t k = PaneStates[OptionPane].Top + PaneStates[OptionPane].Cursor;
  int32_t record = PaneStates[SectionPane].Top + PaneStates[SectionPane].Cursor;
  int32_t at = SyntheticOptionOffset(record, k);
  DataType type = OptionList[k].Type;
  if (type == 3) {
    for (int i = 0; i < 4; ++i) Shadow[at + i] = RefBytes[3 - i];
  } else {
    for (int32_t j = 0; j < DataTypeSize(type); ++j)
      Shadow[at + j] = static_cast<unsigned char>(static_cast<uint32_t>(EditValue) >> (8 * j));
  }
}

// The file is watched through a shared read-only mapping, which shows every write at once.
const unsigned char* MappedFile = nullptr;

bool FileSizeHolds() {
  struct stat st;
  if (fstat(OpenedFile, &st) == 0 && st.st_size == static_cast<off_t>(Shadow.size())) return true;
  Fail("file size changed");
  return false;
}

void MapFile() {
  if (MappedFile != nullptr) return;
  // Opened only once the editor holds the file, whose open refuses a file open elsewhere.
  OpenedFile = open("DUNE2.EXE", O_RDONLY | O_CLOEXEC);
  void* map = mmap(nullptr, Shadow.size(), PROT_READ, MAP_SHARED, OpenedFile, 0);
  if (map == MAP_FAILED) std::abort();
  MappedFile = static_cast<const unsigned char*>(map);
}

void UnmapFile() {
  if (MappedFile == nullptr) return;
  munmap(const_cast<unsigned char*>(MappedFile), Shadow.size());
  close(OpenedFile);
  MappedFile = nullptr;
  OpenedFile = -1;
}

// Compares the bytes from first to last (exclusive) with the shadow.
void CompareRange(size_t first, size_t last) {
  if (std::memcmp(MappedFile + first, Shadow.data() + first, last - first) != 0)
    Fail("file bytes differ from the confirmed values");
}

// At every key read the size and the record table are checked; the whole file after every
// save and at the end of the session, so a stray write anywhere is still found.
void CheckAtKeyRead() {
  MapFile();
  CheckPanes();
  if (!FileSizeHolds()) return;
  bool saved = Pane == EditPane && ScreenShows(49, 12, "Saved.");
  if (saved) {
    ApplySavedValue();
    CompareRange(0, Shadow.size());
  } else {
    CompareRange(UnitTableBase, UnitTableBase + (UnitMax + 1) * SyntheticRecordSize);
  }
}

// Decodes the terminal bytes through a buffer of the given capacity, in reads of the sizes
// the sizes function gives, as the driver does; the keys as console codes.
template <typename ReadSize>
std::vector<unsigned char> DecodeTerminalBytes(const uint8_t* data, size_t size, int capacity,
                                               ReadSize readSize) {
  std::vector<unsigned char> storage(static_cast<size_t>(capacity));
  KeyInput in = {storage.data(), capacity, 0, RestNone};
  std::vector<unsigned char> codes;
  size_t next = 0;
  auto take = [&](bool waitOver) {
    for (;;) {
      KeyStep step = TakeKey(in, waitOver);
      if (step.Length == 0) return;
      if (step.Key == NoKey) continue;
      if (step.Key & ExtendedKey) codes.push_back(0);
      codes.push_back(static_cast<unsigned char>(step.Key & 0xFF));
    }
  };
  while (next < size) {
    size_t room = static_cast<size_t>(in.Capacity - in.Length);
    size_t n = std::min({room, size - next, readSize()});
    std::memcpy(in.Bytes + in.Length, data + next, n);
    in.Length += static_cast<int>(n);
    next += n;
    take(false);
    if (in.Length == in.Capacity) Fail("a full input buffer waits for more");
    if (!Failure.empty()) break;
  }
  take(true);
  if (in.Length != 0 || in.Rest != RestNone) Fail("bytes left after the wait was over");
  return codes;
}

// The keys of the terminal bytes, the same however the reads cut them.
std::vector<unsigned char> TerminalKeys(const uint8_t* data, size_t size) {
  if (size < 2) return {};
  int capacity = 4 + data[0] % 61;
  size_t readSeed = data[1];
  data += 2;
  size -= 2;
  std::vector<unsigned char> whole =
      DecodeTerminalBytes(data, size, capacity, [] { return SIZE_MAX; });
  std::vector<unsigned char> byByte =
      DecodeTerminalBytes(data, size, capacity, [] { return static_cast<size_t>(1); });
  uint32_t state = static_cast<uint32_t>(readSeed) * 2654435761u + 1;
  std::vector<unsigned char> varied = DecodeTerminalBytes(data, size, capacity, [&] {
    state = state * 1103515245u + 12345u;
    return static_cast<size_t>(1 + (state >> 16) % 23);
  });
  if (byByte != whole || varied != whole) Fail("keys depend on how the reads cut the bytes");
  return whole;
}

// A sequence built from the fuzz bytes: an introducer (ESC [, ESC O or ESC and an
// intermediate), a body of parameter and intermediate bytes in any order, and an end (a
// final byte, CAN or SUB), then 'x'. Whatever its length and however the reads cut it, it
// gives 'x' and before it at most the one key of a well-formed CSI or SS3 form.
void CheckSequenceIsSwallowed(const uint8_t* data, size_t size) {
  if (size < 4) return;
  int capacity = 4 + data[0] % 61;
  int introducer = data[1] % 3;
  // Half the sequences end in their final byte, a quarter each in CAN and SUB.
  int ending = data[2] % 4;
  bool cancelled = ending == 1 || ending == 2;
  unsigned char final = static_cast<unsigned char>(0x40 + data[3] % 0x3F);
  data += 4;
  size -= 4;
  std::vector<unsigned char> sequence = {0x1B};
  if (introducer == 0) sequence.push_back('[');
  if (introducer == 1) sequence.push_back('O');
  if (introducer == 2) sequence.push_back(' ');
  size_t bodyStart = sequence.size();
  // After ESC alone the body is intermediates only: a byte from 0x30 on is its final byte.
  int range = introducer == 2 ? 0x10 : 0x20;
  for (size_t i = 0; i < size; ++i)
    sequence.push_back(static_cast<unsigned char>(0x20 + data[i] % range));
  bool empty = sequence.size() == bodyStart;
  // Three forms take bytes after what would be their final byte: rxvt's ESC [ number $, the
  // mouse report ESC [ M with its three raw bytes, and the Linux console's ESC [ [ letter.
  size_t digits = 0;
  while (bodyStart + digits < sequence.size() && sequence[bodyStart + digits] >= '0' &&
         sequence[bodyStart + digits] <= '9')
    ++digits;
  if (introducer == 0 && digits > 0 && bodyStart + digits < sequence.size() &&
      sequence[bodyStart + digits] == '$')
    return;
  if (introducer == 0 && empty && !cancelled && (final == 'M' || final == '[')) return;
  sequence.push_back(ending == 1 ? 0x18 : ending == 2 ? 0x1A : final);
  sequence.push_back('x');
  std::vector<unsigned char> keys = DecodeTerminalBytes(sequence.data(), sequence.size(), capacity,
                                                        [] { return static_cast<size_t>(1); });
  std::vector<unsigned char> whole =
      DecodeTerminalBytes(sequence.data(), sequence.size(), capacity, [] { return SIZE_MAX; });
  if (keys != whole) Fail("a sequence's keys depend on how the reads cut it");
  bool mayBeKey = introducer != 2 && !cancelled;
  // A key is one code, or 0 and the code of an extended key.
  size_t most = mayBeKey ? 3 : 1;
  if (keys.empty() || keys.back() != 'x' || keys.size() > most ||
      (keys.size() == 3 && keys[0] != 0) || (keys.size() == 2 && keys[0] == 0))
    Fail("a byte of an escape sequence became a key");
}

}  // namespace

std::string RunFuzzSession(const uint8_t* data, size_t size, FuzzInput kind) {
  EnterFolder();
  Failure.clear();
  static const std::vector<unsigned char> Base = MakeSyntheticGame();
  Shadow = Base;
  if (kind == FuzzInput::TextsAndKeys && size >= 2) {
    size_t n = (static_cast<size_t>(data[0]) << 8 | data[1]) % 2048;
    if (n > size - 2) n = size - 2;
    std::memcpy(Shadow.data() + SyntheticTextPool, data + 2, n);
    data += 2 + n;
    size -= 2 + n;
  }
  std::vector<unsigned char> keys;
  if (kind == FuzzInput::TerminalBytes) {
    keys = TerminalKeys(data, size);
    CheckSequenceIsSwallowed(data, size);
    if (!Failure.empty()) return Failure;
    data = keys.data();
    size = keys.size();
  }
  if (!WriteFileBytes("DUNE2.EXE", Shadow)) return "cannot write the game file";
  ConsoleStartScripted(data, static_cast<int>(size));
  ConsoleSetKeyReadHook(CheckAtKeyRead);
  int code = MainProgram();
  ConsoleSetKeyReadHook(nullptr);
  if (MappedFile != nullptr && FileSizeHolds()) CompareRange(0, Shadow.size());
  UnmapFile();
  if (code != 0) Fail("exit code " + std::to_string(code));
  return Failure;
}
