// The built-in tables, the file offsets of options, the conversion of references and the
// texts of the value column.

#include "velloran/addressing.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "synthetic_game.hpp"
#include "test_support.hpp"
#include "velloran/console.hpp"
#include "velloran/game_file.hpp"
#include "velloran/state.hpp"
#include "velloran/tables.hpp"

namespace {

// The working lists as the option pane loads them for the Units table, set up directly.
// The shared state is put back afterwards.
class AddressingTest : public GameFileTest {
 protected:
  void SetUp() override {
    GameFileTest::SetUp();
    std::memcpy(savedOptions_, OptionList, sizeof OptionList);
    savedBase_ = TableBase;
    savedLayout_ = TableHasLayout;
    std::memcpy(OptionList, UnitOptions, sizeof OptionList);
    TableBase = UnitTableBase;
    TableHasLayout = true;
  }
  void TearDown() override {
    if (open_) CloseGameFile();
    std::memcpy(OptionList, savedOptions_, sizeof OptionList);
    TableBase = savedBase_;
    TableHasLayout = savedLayout_;
  }

  void Open() {
    ConsoleStartScripted(nullptr, 0);
    ASSERT_TRUE(OpenGameFile("DUNE2.EXE"));
    open_ = true;
  }

  static std::string RefText(int32_t record, int32_t option) {
    char text[ValueTextMax + 1];
    std::memset(text, 'x', sizeof text);
    ReadRefText(record, option, text);
    return text;
  }

 private:
  OptionEntry savedOptions_[OptionSlots];
  int32_t savedBase_ = 0;
  bool savedLayout_ = true;
  bool open_ = false;
};

std::vector<unsigned char> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

TEST(BuiltInTablesTest, NamesAndLimits) {
  EXPECT_STREQ(TableNames[0], "Units       ");
  EXPECT_STREQ(TableNames[1], "Structures  ");
  EXPECT_EQ(TableMax, 1);
  EXPECT_EQ(UnitMax, 26);
  EXPECT_EQ(StructureMax, 18);
  EXPECT_EQ(UnitOptionMax, 46);
  EXPECT_EQ(UnitTableBase, 195760);
  EXPECT_EQ(std::vector<unsigned char>(RefBase, RefBase + 4),
            (std::vector<unsigned char>{0x32, 0xEC, 0x85, 0x00}));

  struct NameList {
    const char (*names)[LongTextMax + 1];
    int32_t max;
    const char* first;
    const char* last;
  };
  for (const NameList& list :
       {NameList{UnitNames, UnitMax, "Carryall    ", "Frigate     "},
        NameList{StructureNames, StructureMax, "Concrete    ", "Outpost     "}}) {
    SCOPED_TRACE(list.first);
    EXPECT_STREQ(list.names[0], list.first);
    EXPECT_STREQ(list.names[list.max], list.last);
    for (int32_t i = 0; i < SectionSlots; ++i)
      EXPECT_EQ(std::strlen(list.names[i]), i <= list.max ? 12u : 0u) << "slot " << i;
  }

  const char* typeNames[10] = {"unsigned byte", "signed byte", "2-byte",        "4-byte",
                               "owner",         "command",     "movement type", "weapon type",
                               "structure",     "unit"};
  ASSERT_EQ(DataTypeCount, 10);
  for (int t = 0; t < 10; ++t) EXPECT_STREQ(TypeNames[t], typeNames[t]) << "data type " << t;
}

TEST(BuiltInTablesTest, DataTypeWidthsAndRanges) {
  const int32_t widths[11] = {0, 1, 1, 2, 4, 1, 2, 2, 2, 2, 2};  // data types -1 to 9
  for (DataType t = -1; t <= 9; ++t) EXPECT_EQ(DataTypeSize(t), widths[t + 1]) << "type " << t;
  EXPECT_EQ(DataTypeSize(10), 0);
  EXPECT_EQ(DataTypeSize(-2), 0);
  struct Range {
    int32_t min, max;
  };
  const Range ranges[10] = {{0, 255},        {-128, 127},     {-32768, 32767}, {0, 0},   {0, 255},
                            {-32768, 32767}, {-32768, 32767}, {-32768, 32767}, {0, 255}, {0, 255}};
  for (DataType t = 0; t <= 9; ++t) {
    SCOPED_TRACE("type " + std::to_string(t));
    EXPECT_EQ(DataTypes[t].IsReference, t == 3);
    if (t == 3) continue;  // entered as four hexadecimal bytes, without a range
    EXPECT_EQ(DataTypes[t].Min, ranges[t].min);
    EXPECT_EQ(DataTypes[t].Max, ranges[t].max);
  }
}

// Data type and offset within the record of every unit option; the record is 90 bytes.
TEST_F(AddressingTest, UnitOptionLayout) {
  struct Entry {
    DataType type;
    int32_t offset;
  };
  const Entry layout[UnitOptionMax + 1] = {
      {2, 0},  {3, 2},  {2, 6},  {3, 8},  {2, 12}, {2, 14}, {2, 16}, {2, 18}, {2, 20}, {2, 22},
      {2, 24}, {2, 26}, {8, 28}, {2, 30}, {0, 32}, {1, 33}, {5, 34}, {5, 36}, {5, 38}, {5, 40},
      {2, 42}, {0, 44}, {2, 45}, {2, 47}, {4, 49}, {2, 50}, {2, 52}, {0, 54}, {0, 55}, {0, 56},
      {0, 57}, {2, 58}, {6, 60}, {2, 62}, {2, 64}, {2, 66}, {2, 68}, {2, 70}, {2, 72}, {2, 74},
      {2, 76}, {2, 78}, {2, 80}, {2, 82}, {2, 84}, {7, 86}, {2, 88},
  };
  for (int32_t k = 0; k <= UnitOptionMax; ++k) {
    SCOPED_TRACE("option " + std::to_string(k));
    EXPECT_EQ(UnitOptions[k].Type, layout[k].type);
    EXPECT_EQ(OptionsSize(k), layout[k].offset);
    EXPECT_EQ(std::strlen(UnitOptions[k].Name), 20u);
  }
  for (int32_t k = UnitOptionMax + 1; k < OptionSlots; ++k) {
    EXPECT_EQ(UnitOptions[k].Type, -1) << "option " << k;
    EXPECT_STREQ(UnitOptions[k].Name, "") << "option " << k;
  }
  EXPECT_STREQ(UnitOptions[12].Name, "Prerequisites       ");
  EXPECT_STREQ(UnitOptions[46].Name, "Unknown 047         ");
}

TEST_F(AddressingTest, OptionsSize) {
  struct Case {
    int32_t n;
    int32_t size;
  };
  const Case cases[] = {{-5, 0}, {0, 0}, {1, 2}, {2, 6}, {23, 47}, {46, 88}, {47, 90}, {50, 90}};
  for (const Case& c : cases) EXPECT_EQ(OptionsSize(c.n), c.size) << "n = " << c.n;
}

TEST_F(AddressingTest, OptionFileOffset) {
  struct Case {
    const char* name;
    int32_t record;
    int32_t option;
    int32_t offset;
  };
  const Case cases[] = {
      {"record 0 option 0 is the table base", 0, 0, 195760},
      {"record 3 option 12", 3, 12, 196058},
      {"record 3 begins 3 records in", 3, 0, 196030},
      {"option 22 is bytes 45 and 46 of its record", 1, 22, 195760 + 90 + 45},
      {"option 46 is bytes 88 and 89 of its record", 1, 46, 195760 + 90 + 88},
      {"record 26 option 46", 26, 46, 198188},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(OptionFileOffset(c.record, c.option), c.offset);
  }
}

TEST_F(AddressingTest, OptionFileOffsetFollowsTheWorkingLists) {
  TableBase = 1000;
  EXPECT_EQ(OptionFileOffset(3, 12), 1000 + 3 * 90 + 28);
  // The record size is summed from the working list; empty entries add nothing.
  for (int k = 2; k < OptionSlots; ++k) OptionList[k].Type = -1;
  EXPECT_EQ(OptionFileOffset(3, 1), 1000 + 3 * 6 + 2);
  OptionList[0].Type = 3;
  EXPECT_EQ(OptionFileOffset(3, 1), 1000 + 3 * 8 + 4);
}

TEST(RefToFileOffsetTest, Conversions) {
  struct Case {
    unsigned char bytes[4];  // RefBytes, most significant first
    int32_t offset;
  };
  const Case cases[] = {
      {{0x32, 0xEF, 0xA6, 0xC8}, 205256},     {{0x32, 0xEC, 0x85, 0x00}, 0},
      {{0x32, 0xEC, 0x85, 0x01}, 1},          {{0x32, 0xEC, 0x84, 0xFF}, -1},
      {{0xB2, 0xEC, 0x84, 0xFF}, 2147483647}, {{0xB2, 0xEC, 0x85, 0x00}, INT32_MIN},
      {{0x00, 0x00, 0x00, 0x01}, -854361343}, {{0x00, 0x00, 0x00, 0x00}, -854361344},
      {{0xFF, 0xFF, 0xFF, 0xFF}, -854361345},
  };
  for (const Case& c : cases) {
    std::memcpy(RefBytes, c.bytes, 4);
    EXPECT_EQ(RefToFileOffset(), c.offset) << std::hex << int{c.bytes[0]} << ' ' << int{c.bytes[1]}
                                           << ' ' << int{c.bytes[2]} << ' ' << int{c.bytes[3]};
  }
}

TEST_F(AddressingTest, ReferenceTexts) {
  struct Case {
    const char* name;
    std::vector<unsigned char> text;  // placed behind the Name reference of record 5
    std::string shown;
  };
  const Case cases[] = {
      {"a short text", Bytes("Quad"), "Quad"},
      {"17 characters", Bytes("ABCDEFGHIJKLMNOPQ"), "ABCDEFGHIJKLMNOPQ"},
      {"exactly 18 characters", Bytes("ABCDEFGHIJKLMNOPQR"), "ABCDEFGHIJKLMNOPQR"},
      {"longer texts give their first 18", Bytes("ABCDEFGHIJKLMNOPQRSTUVWXYZ"),
       "ABCDEFGHIJKLMNOPQR"},
      {"a text that starts with the zero byte", {}, ""},
      {"bytes are taken unchanged", {7, 8, 10, 13, 0xCD, 0xFF, ' '}, "\x07\x08\x0A\x0D\xCD\xFF "},
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    PointReference(image_, static_cast<int32_t>(5 + i), NameRefOption, cases[i].text);
  WriteGame(image_);
  Open();
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(RefText(static_cast<int32_t>(5 + i), NameRefOption), cases[i].shown);
  }
}

TEST_F(AddressingTest, KindsOfReference) {
  struct Case {
    const char* name;
    int32_t record;
    int32_t option;
    std::string shown;
  };
  // Stored references written by hand into records 10 to 13.
  PutLittleEndian(image_, SyntheticOptionOffset(10, WsaRefOption), 0x32EC8500u, 4);
  PutLittleEndian(image_, SyntheticOptionOffset(11, WsaRefOption), 0xB2EC8500u, 4);
  PutLittleEndian(image_, SyntheticOptionOffset(12, WsaRefOption), 0xFFFFFFFFu, 4);
  PutLittleEndian(image_, SyntheticOptionOffset(13, WsaRefOption), ReferenceTo(400000), 4);
  const Case cases[] = {
      {"four zero bytes", 0, WsaRefOption, "<no reference>"},
      {"a reference to a negative offset", 1, WsaRefOption, "<invalid ref>"},
      {"a reference to offset 0", 10, WsaRefOption, "<invalid ref>"},
      {"a reference that wraps to a negative offset", 11, WsaRefOption, "<invalid ref>"},
      {"all ones", 12, WsaRefOption, "<invalid ref>"},
      {"an empty text", 2, WsaRefOption, ""},
      {"a text beyond the end of the file", 13, WsaRefOption, ""},
      {"a name longer than 18 characters", 0, NameRefOption, "Carryall air trans"},
      {"an ordinary name", 3, NameRefOption, "Troopers"},
      {"an ordinary file name", 3, WsaRefOption, "TROOPERS.WSA"},
      {"a name in the last record", 26, NameRefOption, "Frigate"},
  };
  WriteGame(image_);
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RefText(c.record, c.option), c.shown);
    EXPECT_EQ(c.shown, ExpectedRefText(image_, c.record, c.option));
    // RefBytes keeps the option's own bytes, most significant first.
    uint32_t stored = GetLittleEndian(image_, SyntheticOptionOffset(c.record, c.option), 4);
    EXPECT_EQ(
        std::vector<unsigned char>(RefBytes, RefBytes + 4),
        (std::vector<unsigned char>{
            static_cast<unsigned char>(stored >> 24), static_cast<unsigned char>(stored >> 16),
            static_cast<unsigned char>(stored >> 8), static_cast<unsigned char>(stored)}));
  }
  EXPECT_EQ(GameBytes(), image_) << "reading reference texts changes nothing";
}

// A text that begins just below the largest file position ends there: no read position passes
// 2147483647. The file is sparse, so it costs only the few bytes written at the top.
TEST_F(AddressingTest, TextAtTheTopOfThePositionRange) {
  struct Case {
    int32_t offset;
    std::string shown;
  };
  const Case cases[] = {
      {INT32_MAX - 7, "ABCDEFGH"},
      {INT32_MAX, "H"},
      {INT32_MAX - 12, "zzzzzABCDEFGH"},
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    PutLittleEndian(image_, SyntheticOptionOffset(static_cast<int32_t>(4 + i), NameRefOption),
                    ReferenceTo(cases[i].offset), 4);
  WriteGame(image_);
  int fd = open(GamePath().c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  const std::string top = std::string(10, 'z') + "ABCDEFGH" + "beyond";
  off_t at = off_t{INT32_MAX} - 17;
  bool written = pwrite(fd, top.data(), top.size(), at) == static_cast<ssize_t>(top.size());
  close(fd);
  if (!written) GTEST_SKIP() << "this file system cannot hold a file of 2 GiB";
  Open();
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE("offset " + std::to_string(cases[i].offset));
    EXPECT_EQ(RefText(static_cast<int32_t>(4 + i), NameRefOption), cases[i].shown);
  }
}

TEST_F(AddressingTest, ValueTexts) {
  struct Case {
    int32_t option;
    const char* shown;
  };
  const Case cases[] = {
      {0, "2"},                   // 2-byte
      {1, "Carryall air trans"},  // reference
      {3, "<no reference>"},
      {12, "2"},  // structure
      {14, "1"},  // unsigned byte
      {15, "1"},  // signed byte
      {16, "2"},  // command
      {24, "1"},  // owner
      {32, "2"},  // movement type
      {45, "2"},  // weapon type
      {47, ""},   // empty entry
      {49, ""},
  };
  Open();
  for (const Case& c : cases) {
    char text[ValueTextMax + 1];
    std::memset(text, 'x', sizeof text);
    OptionValueText(0, c.option, text);
    EXPECT_STREQ(text, c.shown) << "option " << c.option;
  }
  OptionList[0].Type = 9;  // unit: no built-in option has it
  char text[ValueTextMax + 1];
  OptionValueText(0, 0, text);
  EXPECT_STREQ(text, "2");
}

}  // namespace
