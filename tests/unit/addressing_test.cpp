// The file offsets of options, the conversion of references and the texts of the value
// column, through the table model and the editor's working lists over it.

#include <climits>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "synthetic_game.hpp"
#include "test_support.hpp"
#include "velloran/console.hpp"
#include "velloran/game_file.hpp"
#include "velloran/state.hpp"
#include "velloran/table_model.hpp"
#include "velloran/tables.hpp"
#include "velloran/working_table.hpp"

namespace {

// The editor's routines read the working lists; each test loads them as the option pane does
// for the Units table.
class AddressingTest : public GameFileTest {
 protected:
  void SetUp() override {
    GameFileTest::SetUp();
    LoadWorkingOptions(0);
  }
  void TearDown() override {
    if (open_) CloseGameFile();
  }

  void Open() {
    // With no scripted keys each key read gets Esc at once, so a prompt while the file opens could
    // not hang the test.
    ConsoleStartScripted(nullptr, 0);
    ASSERT_TRUE(OpenGameFile("DUNE2.EXE"));
    // Set after the assertion, which leaves this function on failure, so TearDown closes only a
    // file that was really opened.
    open_ = true;
  }

  // The value column's text of an option, read as the option pane reads it: the record in one
  // read, the text from its bytes.
  static std::string ColumnText(int32_t record, int32_t option) {
    unsigned char bytes[RecordBytesMax] = {};
    EXPECT_FALSE(Failed(ReadRecord(WorkingLayout(), record, bytes)));
    char text[ValueTextMax + 1];
    std::memset(text, 'x', sizeof text);
    EXPECT_FALSE(Failed(OptionColumnText(WorkingLayout(), option, bytes, false, text)));
    return text;
  }

 private:
  bool open_ = false;
};

std::vector<unsigned char> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

// The widths of the first n options of the working list.
TEST_F(AddressingTest, OptionsSize) {
  struct Case {
    int32_t n;
    int32_t size;
  };
  const Case cases[] = {{-5, 0}, {0, 0}, {1, 2}, {2, 6}, {23, 47}, {46, 88}, {47, 90}, {50, 90}};
  for (const Case& c : cases) EXPECT_EQ(OptionOffset(WorkingLayout(), c.n), c.size) << c.n;
}

TEST_F(AddressingTest, OptionFileOffset) {
  struct Case {
    const char* name;
    int32_t record;
    int32_t option;
    int32_t offset;
  };
  // Each offset is the table base, plus 90 for each earlier record, plus the size of the options
  // before this one. Record 3 option 12 is 195760 + 270 + 28 = 196058.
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

TEST(TableModelTest, OptionFileOffsetFollowsTheLayout) {
  OptionEntry options[OptionSlots];
  for (int k = 0; k < OptionSlots; ++k) options[k] = UnitOptions[k];
  TableLayout layout = {options, 1000, true};
  EXPECT_EQ(OptionFileOffset(layout, 3, 12), 1000 + 3 * 90 + 28);
  // The record size is summed from the option list; empty entries add nothing.
  for (int k = 2; k < OptionSlots; ++k) options[k].Type = -1;
  EXPECT_EQ(OptionFileOffset(layout, 3, 1), 1000 + 3 * 6 + 2);
  // Type 3 is four bytes wide, so the record grows from 6 to 8 bytes and option 1 moves to 1000 +
  // 24 + 4 = 1028. A record size remembered from the previous call would fail here.
  options[0].Type = 3;
  EXPECT_EQ(OptionFileOffset(layout, 3, 1), 1000 + 3 * 8 + 4);
  EXPECT_EQ(RecordSize(layout), 8);
}

// The program's unit layout against the synthetic file's own statement of it: every option's
// data type, width and place in every record.
TEST(TableModelTest, UnitLayoutMatchesTheSyntheticFilesLayout) {
  EXPECT_EQ(UnitOptionCount, SyntheticOptionCount);
  EXPECT_EQ(UnitRecordCount, SyntheticRecordCount);
  // The counts taken from the name lists: the 19 structures and the two tables.
  EXPECT_EQ(StructureMax, 18);
  EXPECT_EQ(TableMax, 1);
  EXPECT_EQ(RecordSize(UnitLayout), SyntheticRecordSize);
  for (int32_t k = 0; k < SyntheticOptionCount; ++k) {
    SCOPED_TRACE("option " + std::to_string(k));
    EXPECT_EQ(UnitOptions[k].Type, SyntheticLayout[k].Type);
    EXPECT_EQ(DataTypeSize(UnitOptions[k].Type), SyntheticLayout[k].Width);
    for (int32_t r : {0, 1, SyntheticRecordCount - 1})
      EXPECT_EQ(OptionFileOffset(UnitLayout, r, k), SyntheticOptionOffset(r, k));
  }
  for (int32_t k = SyntheticOptionCount; k < OptionSlots; ++k)
    EXPECT_EQ(UnitOptions[k].Type, -1) << "option " << k;
}

TEST(TableModelTest, RefFileOffsetConversions) {
  struct Case {
    unsigned char bytes[4];  // most significant first
    int32_t offset;
  };
  // A stored reference is 0x32EC8500 (854361344) above its file offset, and the subtraction wraps
  // in 32 signed bits. 0x32EFA6C8 gives 0x321C8 = 205256, 0xB2EC84FF gives the largest positive
  // value, and one more wraps to INT32_MIN. Zero is converted like any other value; only the text
  // routine treats it as no reference.
  const Case cases[] = {
      {{0x32, 0xEF, 0xA6, 0xC8}, 205256},     {{0x32, 0xEC, 0x85, 0x00}, 0},
      {{0x32, 0xEC, 0x85, 0x01}, 1},          {{0x32, 0xEC, 0x84, 0xFF}, -1},
      {{0xB2, 0xEC, 0x84, 0xFF}, 2147483647}, {{0xB2, 0xEC, 0x85, 0x00}, INT32_MIN},
      {{0x00, 0x00, 0x00, 0x01}, -854361343}, {{0x00, 0x00, 0x00, 0x00}, -854361344},
      {{0xFF, 0xFF, 0xFF, 0xFF}, -854361345},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RefFileOffset(c.bytes), c.offset)
        << std::hex << int{c.bytes[0]} << ' ' << int{c.bytes[1]} << ' ' << int{c.bytes[2]} << ' '
        << int{c.bytes[3]};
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
    EXPECT_EQ(ColumnText(static_cast<int32_t>(5 + i), NameRefOption), cases[i].shown);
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
    EXPECT_EQ(ColumnText(c.record, c.option), c.shown);
    EXPECT_EQ(c.shown, ExpectedRefText(image_, c.record, c.option));
  }
  if (HeldFileIsOpenToOthers) {
    EXPECT_EQ(GameBytes(), image_) << "reading changes nothing";
  }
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
  const std::string top = std::string(10, 'z') + "ABCDEFGH" + "beyond";
  std::fstream file(GamePath(), std::ios::in | std::ios::out | std::ios::binary);
  ASSERT_TRUE(file.is_open());
  file.seekp(std::streamoff{INT32_MAX} - 17);
  file.write(top.data(), static_cast<std::streamsize>(top.size()));
  file.close();
  bool written = !file.fail();
  if (!written) GTEST_SKIP() << "this file system cannot hold a file of 2 GiB";
  Open();
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE("offset " + std::to_string(cases[i].offset));
    EXPECT_EQ(ColumnText(static_cast<int32_t>(4 + i), NameRefOption), cases[i].shown);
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
    EXPECT_EQ(ColumnText(0, c.option), c.shown) << "option " << c.option;
  }
  OptionEntry options[OptionSlots];
  for (int k = 0; k < OptionSlots; ++k) options[k] = UnitOptions[k];
  options[0].Type = 9;  // unit: no built-in option has it
  const unsigned char record[RecordBytesMax] = {};
  char text[ValueTextMax + 1];
  EXPECT_FALSE(
      Failed(OptionColumnText(TableLayout{options, UnitTableBase, true}, 0, record, false, text)));
  EXPECT_STREQ(text, "2");
}

}  // namespace
