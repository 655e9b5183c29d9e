// The byte form of option values: decoding, encoding, the dialog's and the storage ranges at
// the ends of every data type, read back from the synthetic file, and values as typed on the
// command line.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "synthetic_game.hpp"
#include "test_support.hpp"
#include "velloran/cli_table.hpp"
#include "velloran/console.hpp"
#include "velloran/game_file.hpp"
#include "velloran/table_model.hpp"
#include "velloran/tables.hpp"

namespace {

struct TypeEnds {
  DataType Type;
  int32_t Min;
  int32_t Max;
  unsigned char MinBytes[2];  // the dialog's bytes for Min and Max, in file order
  unsigned char MaxBytes[2];
  unsigned char Stored[2];  // bytes that decode beyond the dialog's range
  int32_t StoredValue;
  int32_t StoredMin;  // what the stored bytes can hold
  int32_t StoredMax;
};

const TypeEnds Types[] = {
    {0, 0, 255, {0x00}, {0xFF}, {0xFF}, 255, 0, 255},
    {1, -128, 127, {0x80}, {0x7F}, {0xFF}, -1, -128, 127},
    {2, -32768, 32767, {0x00, 0x80}, {0xFF, 0x7F}, {0xFF, 0xFF}, -1, -32768, 32767},
    {4, 0, 255, {0x00}, {0xFF}, {0x80}, 128, 0, 255},
    {5, -32768, 32767, {0x00, 0x80}, {0xFF, 0x7F}, {0x00, 0x80}, -32768, -32768, 32767},
    {6, -32768, 32767, {0x00, 0x80}, {0xFF, 0x7F}, {0xFE, 0xFF}, -2, -32768, 32767},
    {7, -32768, 32767, {0x00, 0x80}, {0xFF, 0x7F}, {0x01, 0x80}, -32767, -32768, 32767},
    {8, 0, 255, {0x00, 0x00}, {0xFF, 0x00}, {0xFF, 0xFF}, 65535, 0, 65535},
    {9, 0, 255, {0x00, 0x00}, {0xFF, 0x00}, {0x00, 0x01}, 256, 0, 65535},
};

TEST(OptionValues, EveryNumericTypeDecodesEncodesAndParsesAtItsRangeEnds) {
  for (const TypeEnds& t : Types) {
    SCOPED_TRACE(t.Type);
    int32_t min = 0;
    int32_t max = 0;
    ASSERT_TRUE(OptionRange(t.Type, &min, &max));
    EXPECT_EQ(min, t.Min);
    EXPECT_EQ(max, t.Max);
    int width = DataTypeSize(t.Type);
    for (auto [value, bytes] : {std::pair{t.Min, t.MinBytes}, std::pair{t.Max, t.MaxBytes}}) {
      unsigned char encoded[2] = {0xAA, 0xAA};
      EncodeOptionValue(t.Type, value, encoded);
      for (int j = 0; j < width; ++j) EXPECT_EQ(encoded[j], bytes[j]) << value;
      if (width == 1) {
        EXPECT_EQ(encoded[1], 0xAA);  // nothing past the option's width
      }
      EXPECT_EQ(DecodeOptionBytes(t.Type, bytes), value);
      ParsedValue parsed = ParseOptionValue(t.Type, std::to_string(value));
      EXPECT_TRUE(parsed.Ok && parsed.InRange) << value;
      for (int j = 0; j < width; ++j) EXPECT_EQ(parsed.Bytes[j], bytes[j]);
    }
    EXPECT_EQ(DecodeOptionBytes(t.Type, t.Stored), t.StoredValue);
    EXPECT_EQ(FactsOf(t.Type)->StoredMin, t.StoredMin);
    EXPECT_EQ(FactsOf(t.Type)->StoredMax, t.StoredMax);
    // The stored value the dialog cannot enter is taken, and what the bytes cannot hold is not.
    ParsedValue stored = ParseOptionValue(t.Type, std::to_string(t.StoredValue));
    EXPECT_TRUE(stored.Ok);
    EXPECT_EQ(stored.InRange, t.StoredValue >= t.Min && t.StoredValue <= t.Max);
    for (int j = 0; j < width; ++j) EXPECT_EQ(stored.Bytes[j], t.Stored[j]);
    int32_t below = t.StoredMin - 1;
    int32_t above = t.StoredMax + 1;
    for (int32_t outside : {below, above}) {
      ParsedValue parsed = ParseOptionValue(t.Type, std::to_string(outside));
      EXPECT_FALSE(parsed.Ok) << outside;
      EXPECT_FALSE(parsed.InRange) << outside;
    }
  }
  int32_t min = 0;
  int32_t max = 0;
  EXPECT_FALSE(OptionRange(3, &min, &max));
  EXPECT_FALSE(OptionRange(-1, &min, &max));
}

// Each numeric data type of the unit table at the ends of its storage and dialog ranges: the
// synthetic file holds the bytes at an option of that type, placed by the generator's own
// layout; the model reads the record and decodes the value, and encodes the value back to the
// same bytes.
using OptionValuesInFile = GameFileTest;

TEST_F(OptionValuesInFile, EveryTypesRangeEndsReadBackFromTheSyntheticFile) {
  struct Placed {
    DataType Type;
    int32_t Value;
    int32_t Record;
    int32_t Option;
  };
  std::vector<Placed> placed;
  for (const TypeEnds& t : Types) {
    // A type no unit option has (9, unit) is read at an option of its width instead.
    int32_t option = -1;
    for (int32_t k = 0; k < SyntheticOptionCount && option < 0; ++k)
      if (SyntheticLayout[k].Type == t.Type) option = k;
    for (int32_t k = 0; k < SyntheticOptionCount && option < 0; ++k)
      if (SyntheticLayout[k].Width == DataTypeSize(t.Type)) option = k;
    ASSERT_GE(option, 0) << "no option of the width of type " << t.Type;
    std::vector<int32_t> ends;
    for (int32_t value : {t.Min, t.Max, t.StoredMin, t.StoredMax})
      if (std::find(ends.begin(), ends.end(), value) == ends.end()) ends.push_back(value);
    for (int32_t value : ends) {
      auto record = static_cast<int32_t>(placed.size());
      ASSERT_LT(record, SyntheticRecordCount);
      PutLittleEndian(image_, SyntheticOptionOffset(record, option), static_cast<uint32_t>(value),
                      SyntheticLayout[option].Width);
      placed.push_back({t.Type, value, record, option});
    }
  }
  WriteGame(image_);
  ConsoleStartScripted(nullptr, 0);
  ASSERT_TRUE(OpenGameFile("DUNE2.EXE"));
  for (const Placed& p : placed) {
    SCOPED_TRACE("type " + std::to_string(p.Type) + ", value " + std::to_string(p.Value));
    unsigned char record[RecordBytesMax];
    ASSERT_FALSE(Failed(ReadRecord(UnitLayout, p.Record, record)));
    const unsigned char* bytes = record + OptionOffset(UnitLayout, p.Option);
    EXPECT_EQ(DecodeOptionBytes(p.Type, bytes), p.Value);
    unsigned char encoded[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    EncodeOptionValue(p.Type, p.Value, encoded);
    int32_t width = SyntheticLayout[p.Option].Width;
    for (int32_t j = 0; j < width; ++j) EXPECT_EQ(encoded[j], bytes[j]) << "byte " << j;
    EXPECT_EQ(encoded[width], 0xAA) << "nothing past the option's width";
  }
  CloseGameFile();
}

TEST(OptionValues, TypedValuesAreNumbersOrEightHexDigits) {
  struct Case {
    DataType Type;
    const char* Text;
    bool Ok;
    unsigned char Bytes[4];
  };
  const Case cases[] = {
      {3, "32EFA6C8", true, {0xC8, 0xA6, 0xEF, 0x32}},
      {3, "32 ef a6 c8", true, {0xC8, 0xA6, 0xEF, 0x32}},
      {3, " 00000000 ", true, {0, 0, 0, 0}},
      {3, "32EFA6C", true, {0x6C, 0xFA, 0x2E, 0x03}},  // leading zeros, as a spreadsheet drops
      {3, "0", true, {0, 0, 0, 0}},
      {3, "0x1f", true, {0x1F, 0, 0, 0}},
      {3, "0x", false, {}},
      {3, "32EFA6C8A", false, {}},
      {3, "3 2EFA6C8", false, {}},
      {3, "32 EF A6", false, {}},
      {3, "32  EFA6C8", false, {}},
      {3, "32EFA6CG", false, {}},
      {3, "", false, {}},
      {2, "+5", false, {}},
      {2, "5 5", false, {}},
      {2, "0x10", false, {}},
      {2, "99999999999999999999", false, {}},
      {2, " -7 ", true, {0xF9, 0xFF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    ParsedValue parsed = ParseOptionValue(c.Type, c.Text);
    EXPECT_EQ(parsed.Ok, c.Ok);
    EXPECT_EQ(parsed.Error.empty(), c.Ok);
    if (!c.Ok) continue;
    for (int j = 0; j < DataTypeSize(c.Type); ++j) EXPECT_EQ(parsed.Bytes[j], c.Bytes[j]);
  }
}

TEST(OptionValues, NamesMatchWithoutRegardToCaseAndPaddingOrByIndex) {
  std::string error;
  EXPECT_EQ(FindSection("carryall", &error), 0);
  EXPECT_EQ(FindSection("  SONIC TANK ", &error), 12);
  EXPECT_EQ(FindSection("26", &error), 26);
  EXPECT_EQ(FindSection("trooper", &error), 5);  // an exact name before a longer one
  EXPECT_EQ(FindOption("hit points", &error), 6);
  EXPECT_EQ(FindOption("weapon ty", &error), 45);
  EXPECT_EQ(FindOption("47", &error), -1);
  EXPECT_EQ(FindOption("", &error), -1);
  EXPECT_EQ(FindSection("1x", &error), -1);
  EXPECT_EQ(FindSection("thopter", &error), 1);  // punctuation does not count
  EXPECT_EQ(FindOption("sidebar command 1", &error), 16);
  EXPECT_EQ(FindOption("NAME CODE REF", &error), 1);
}

}  // namespace
