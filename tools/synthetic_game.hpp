// A deterministic synthetic game file for the demo and the tests. Nothing in it comes from a
// real game: the unit records are made up from the names and a small formula, the rest is
// pseudo-random filler.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t SyntheticFileSize = 300000;
constexpr int32_t SyntheticTextPool = 230000;     // reference texts of the records
constexpr int32_t SyntheticScratchPool = 290000;  // texts placed by PointReference
// The unit table's layout as this generator writes it, stated here on its own rather than
// taken from the program's tables, so that a wrong entry there fails the tests that read the
// file back: record 0 at SyntheticTableBase, records of SyntheticRecordSize bytes, and each
// option's offset within the record, its width and its data type.
constexpr int32_t SyntheticTableBase = 195760;
constexpr int32_t SyntheticRecordSize = 90;
constexpr int32_t SyntheticRecordCount = 27;
constexpr int32_t SyntheticOptionCount = 47;
struct SyntheticOption {
  int32_t Offset;
  int32_t Width;
  int32_t Type;
};
extern const SyntheticOption SyntheticLayout[SyntheticOptionCount];
constexpr int32_t NameRefOption = 1;  // "Name code ref."
constexpr int32_t WsaRefOption = 3;   // "WSA file code ref."

// Special references, so that every kind of value text is on show:
// record 0: a name text longer than 18 characters and a null WSA reference;
// record 1: an invalid WSA reference; record 2: an empty WSA text.
constexpr const char* LongNameText = "Carryall air transport";

std::vector<unsigned char> MakeSyntheticGame();
bool WriteFileBytes(const std::string& path, const std::vector<unsigned char>& bytes);
std::vector<unsigned char> ReadFileBytes(const std::string& path);

// File offset of option k of unit record r, and the stored value of a reference to offset.
int32_t SyntheticOptionOffset(int32_t record, int32_t option);
uint32_t ReferenceTo(int32_t fileOffset);
void PutLittleEndian(std::vector<unsigned char>& image, int32_t offset, uint32_t value, int width);
uint32_t GetLittleEndian(const std::vector<unsigned char>& image, int32_t offset, int width);

// Places text (plus a terminating 0) in the scratch pool and points the reference there.
void PointReference(std::vector<unsigned char>& image, int32_t record, int32_t option,
                    const std::vector<unsigned char>& text);

// The value text the editor should show for a reference option of a record in the image.
std::string ExpectedRefText(const std::vector<unsigned char>& image, int32_t record,
                            int32_t option);
