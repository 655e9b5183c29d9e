/*
 * Builds a repeatable game image in memory and gives tests the tools to alter it, save it and work
 * out what it should show. Pseudo-random filler goes in first, then the records overwrite their
 * table, and their texts are packed one after another in a pool that each record advances for the
 * next. A reference is stored as a file offset plus a fixed base, so writing and reading back must
 * share that base.
 */
#include "synthetic_game.hpp"

#include <fstream>

#include "velloran/tables.hpp"

// Indexed by option number. Each row starts where the previous one ends: option 3 at 8 with width
// 4 puts option 4 at 12. The last row ends at 88 + 2 = 90, the record size, so a changed width
// shifts all later offsets.
const SyntheticOption SyntheticLayout[SyntheticOptionCount] = {
    {0, 2, 2},  {2, 4, 3},  {6, 2, 2},  {8, 4, 3},  {12, 2, 2}, {14, 2, 2}, {16, 2, 2}, {18, 2, 2},
    {20, 2, 2}, {22, 2, 2}, {24, 2, 2}, {26, 2, 2}, {28, 2, 8}, {30, 2, 2}, {32, 1, 0}, {33, 1, 1},
    {34, 2, 5}, {36, 2, 5}, {38, 2, 5}, {40, 2, 5}, {42, 2, 2}, {44, 1, 0}, {45, 2, 2}, {47, 2, 2},
    {49, 1, 4}, {50, 2, 2}, {52, 2, 2}, {54, 1, 0}, {55, 1, 0}, {56, 1, 0}, {57, 1, 0}, {58, 2, 2},
    {60, 2, 6}, {62, 2, 2}, {64, 2, 2}, {66, 2, 2}, {68, 2, 2}, {70, 2, 2}, {72, 2, 2}, {74, 2, 2},
    {76, 2, 2}, {78, 2, 2}, {80, 2, 2}, {82, 2, 2}, {84, 2, 2}, {86, 2, 7}, {88, 2, 2},
};

namespace {

constexpr uint32_t RefBaseValue = 0x32EC8500u;

std::string TrimmedName(int32_t record) {
  std::string name = UnitNames[record];
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

// Places a zero-terminated text at offset and returns the offset after it.
int32_t PlaceText(std::vector<unsigned char>& image, int32_t offset, const std::string& text) {
  for (char c : text) image[offset++] = static_cast<unsigned char>(c);
  image[offset++] = 0;
  return offset;
}

// pool is the next free text offset, passed by reference so that successive records do not
// overwrite each other's texts.
void FillRecord(std::vector<unsigned char>& image, int32_t r, int32_t& pool) {
  // A plausible value for every 1- and 2-byte option, derived from the record and option.
  for (int32_t k = 0; k < SyntheticOptionCount; ++k) {
    int32_t width = SyntheticLayout[k].Width;
    // The 4-byte options are the two references, filled in below.
    if (width == 4) continue;
    // The modulus keeps the value within its width: record 10, option 15 has one byte and gets
    // (370 + 165) % 200 = 135.
    uint32_t value = static_cast<uint32_t>((r * 37 + k * 11) % (width == 1 ? 200 : 1000));
    PutLittleEndian(image, SyntheticOptionOffset(r, k), value, width);
  }
  // These three replace values the loop has just written, so they must come after it.
  PutLittleEndian(image, SyntheticOptionOffset(r, 0), static_cast<uint32_t>(100 + r), 2);
  PutLittleEndian(image, SyntheticOptionOffset(r, 6), static_cast<uint32_t>(50 + 25 * r), 2);
  PutLittleEndian(image, SyntheticOptionOffset(r, 9), static_cast<uint32_t>(100 + 50 * r), 2);

  std::string name = r == 0 ? LongNameText : TrimmedName(r);
  PutLittleEndian(image, SyntheticOptionOffset(r, NameRefOption), ReferenceTo(pool), 4);
  pool = PlaceText(image, pool, name);

  // Taken before the text is placed, while pool still marks its start.
  uint32_t wsa = ReferenceTo(pool);
  std::string wsaText;
  for (char c : TrimmedName(r))
    if (c != ' ' && c != '\'') wsaText += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  wsaText += ".WSA";
  if (r == 0) wsa = 0;           // null reference
  if (r == 1) wsa = 0x00000001;  // designates no positive offset
  // The reference stays valid but points straight at a terminating 0, which takes one pool byte.
  if (r == 2) wsaText = "";      // empty text
  PutLittleEndian(image, SyntheticOptionOffset(r, WsaRefOption), wsa, 4);
  if (r != 0 && r != 1) pool = PlaceText(image, pool, wsaText);
}

}  // namespace

int32_t SyntheticOptionOffset(int32_t record, int32_t option) {
  return SyntheticTableBase + record * SyntheticRecordSize + SyntheticLayout[option].Offset;
}

uint32_t ReferenceTo(int32_t fileOffset) {
  return static_cast<uint32_t>(fileOffset) + RefBaseValue;
}

void PutLittleEndian(std::vector<unsigned char>& image, int32_t offset, uint32_t value, int width) {
  for (int i = 0; i < width; ++i) image[offset + i] = static_cast<unsigned char>(value >> (8 * i));
}

uint32_t GetLittleEndian(const std::vector<unsigned char>& image, int32_t offset, int width) {
  uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = value << 8 | image[offset + i];
  return value;
}

std::vector<unsigned char> MakeSyntheticGame() {
  std::vector<unsigned char> image(SyntheticFileSize);
  uint32_t seed = 0x2545F491u;
  for (auto& b : image) {
    seed = seed * 1664525u + 1013904223u;
    // The top byte is used because the low bits of such a generator repeat after short periods.
    b = static_cast<unsigned char>(seed >> 24);
  }
  int32_t pool = SyntheticTextPool;
  for (int32_t r = 0; r < SyntheticRecordCount; ++r) FillRecord(image, r, pool);
  return image;
}

// Text may hold at most 299 bytes, leaving one for the terminator. Record 3's WSA reference uses
// slot 7, at 272000 + 7 * 300 = 274100. A repeated call for the same reference overwrites its
// earlier text.
void PointReference(std::vector<unsigned char>& image, int32_t record, int32_t option,
                    const std::vector<unsigned char>& text) {
  // Each record and option gets its own slot of 300 bytes, so placed texts never overlap.
  int32_t slot = SyntheticScratchPool - 300 * 60 + (record * 2 + (option == WsaRefOption)) * 300;
  int32_t at = slot;
  for (unsigned char c : text) image[at++] = c;
  image[at] = 0;
  PutLittleEndian(image, SyntheticOptionOffset(record, option), ReferenceTo(slot), 4);
}

std::string ExpectedRefText(const std::vector<unsigned char>& image, int32_t record,
                            int32_t option) {
  uint32_t value = GetLittleEndian(image, SyntheticOptionOffset(record, option), 4);
  // Tested before the subtraction, since 0 minus the base turns negative and would be reported as
  // invalid.
  if (value == 0) return "<no reference>";
  auto offset = static_cast<int32_t>(value - RefBaseValue);
  if (offset <= 0) return "<invalid ref>";
  std::string text;
  // Stops at 18 characters, a 0 byte or the image's end, so record 0's name gives "Carryall air
  // trans".
  for (int32_t i = 0; i < 18 && offset + i < static_cast<int32_t>(image.size()); ++i) {
    if (image[offset + i] == 0) break;
    text += static_cast<char>(image[offset + i]);
  }
  return text;
}

bool WriteFileBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::vector<unsigned char> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened yields an empty vector, the same as an empty file.
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}
