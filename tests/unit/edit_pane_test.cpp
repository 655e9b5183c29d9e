// The edit pane: the bytes an edit leaves in the game file, the dialog on the screen, what
// follows the dialog, the read-only Structures table and writes that would pass the end of
// the file.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "synthetic_game.hpp"
#include "test_support.hpp"
#include "velloran/app.hpp"
#include "velloran/console.hpp"
#include "velloran/edit.hpp"
#include "velloran/game_file.hpp"
#include "velloran/pane_geometry.hpp"
#include "velloran/screen.hpp"
#include "velloran/state.hpp"
#include "velloran/tables.hpp"
#include "velloran/text.hpp"

namespace {

using Keys = std::vector<unsigned char>;
using Image = std::vector<unsigned char>;

constexpr int ValueColumn = 59;
constexpr int ValueWidth = 18;

Keys Typed(const char* text) {
  return keys::Text(text);
}

Keys Repeat(const Keys& k, int n) {
  Keys all;
  for (int i = 0; i < n; ++i) all = all + k;
  return all;
}

// From the start screen: into the option pane, down to option k of record 0, Enter.
Keys OpenOption(int option) {
  return Repeat(keys::Right(), 2) + Repeat(keys::Down(), option) + Keys{keys::Enter};
}

// From the start screen: down to record r in the section pane, then option k, Enter.
Keys OpenRecordOption(int record, int option) {
  return keys::Right() + Repeat(keys::Down(), record) + keys::Right() +
         Repeat(keys::Down(), option) + Keys{keys::Enter};
}

// The digits that enter a 4-byte value in the reference dialog, most significant first.
Keys HexDigitsOf(uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", value);
  return keys::Text(text);
}

Image WithValue(Image image, int32_t record, int32_t option, uint32_t value, int width) {
  PutLittleEndian(image, SyntheticOptionOffset(record, option), value, width);
  return image;
}

// Compares two file images, naming the first few offsets that differ.
void ExpectImage(const Image& actual, const Image& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  std::string differences;
  int count = 0;
  for (size_t i = 0; i < actual.size(); ++i) {
    if (actual[i] == expected[i]) continue;
    if (++count <= 8) {
      char line[64];
      std::snprintf(line, sizeof line, " %zu: %02X instead of %02X", i, actual[i], expected[i]);
      differences += line;
    }
  }
  EXPECT_EQ(count, 0) << "differing bytes:" << differences;
}

std::string Blanks(int n) {
  return std::string(static_cast<size_t>(n), ' ');
}

std::string ValueCell(int row) {
  return ScreenText(row, ValueColumn, ValueColumn + ValueWidth - 1);
}

std::string Padded(const std::string& text) {
  return text + Blanks(ValueWidth - static_cast<int>(text.size()));
}

std::vector<std::string> WholeScreen() {
  std::vector<std::string> rows;
  for (int row = 1; row <= ScreenRows; ++row) rows.push_back(ScreenText(row));
  return rows;
}

// ---------------------------------------------------------------------------------------------
// Edits through the whole program, checked in the bytes of the game file.

struct ProgramEdit {
  const char* name;
  Keys keys;
  int32_t record;
  int32_t option;
  int width;  // bytes the edit writes; 0 when the file must stay as it was
  uint32_t value;
};

using EditPaneProgramTest = GameFileTest;

TEST_F(EditPaneProgramTest, OnlyTheOptionsOwnBytesChange) {
  const ProgramEdit cases[] = {
      {"signed byte -128", OpenOption(15) + Typed("-128\r"), 0, 15, 1, 0x80},
      {"2-byte -2 opened with Space from the table pane", Keys{keys::Space} + Typed("-2\r"), 0, 0,
       2, 0xFFFE},
      {"2-byte -32768", OpenOption(6) + Typed("-32768\r"), 0, 6, 2, 0x8000},
      {"command -1", OpenOption(16) + Typed("-1\r"), 0, 16, 2, 0xFFFF},
      {"structure 200", OpenOption(12) + Typed("200\r"), 0, 12, 2, 0x00C8},
      {"owner takes no minus", OpenOption(24) + Typed("-7\r"), 0, 24, 1, 7},
      {"empty number saves 0", OpenOption(9) + Typed("\r"), 0, 9, 2, 0},
      {"record follows the section highlight", OpenRecordOption(3, 12) + Typed("200\r"), 3, 12, 2,
       0x00C8},
      {"scrolled section list", OpenRecordOption(20, 3) + Typed("00000001\r"), 20, 3, 4, 1},
      {"reference stored low byte first", OpenOption(1) + Typed("12345678\r"), 0, 1, 4, 0x12345678},
      {"empty reference saves zeros", OpenOption(1) + Typed("\r"), 0, 1, 4, 0},
      {"unsigned byte 256 too large", OpenOption(14) + Typed("256\r"), 0, 14, 0, 0},
      {"structure 256 too large", OpenOption(12) + Typed("256\r"), 0, 12, 0, 0},
      {"signed byte -129 too small", OpenOption(15) + Typed("-129\r"), 0, 15, 0, 0},
      {"signed byte 128 too large", OpenOption(15) + Typed("128\r"), 0, 15, 0, 0},
      {"2-byte 32768 too large", OpenOption(6) + Typed("32768\r"), 0, 6, 0, 0},
      {"number canceled", OpenOption(6) + Typed("55\x1b"), 0, 6, 0, 0},
      {"reference canceled", OpenOption(3) + Typed("1234\x1b"), 0, 3, 0, 0},
  };
  for (const ProgramEdit& c : cases) {
    SCOPED_TRACE(c.name);
    WriteGame(image_);
    EXPECT_EQ(RunScripted(c.keys), 0);
    Image expected =
        c.width == 0 ? image_ : WithValue(image_, c.record, c.option, c.value, c.width);
    ExpectImage(GameBytes(), expected);
    EXPECT_EQ(Pane, OptionPane);
  }
}

TEST_F(EditPaneProgramTest, ValueColumnShowsTheSavedReference) {
  const struct {
    const char* name;
    int32_t option;
    uint32_t value;
    std::string shown;
  } cases[] = {
      {"reference to a known text", WsaRefOption, ReferenceTo(SyntheticTextPool),
       std::string(LongNameText).substr(0, ValueWidth)},
      {"null reference", NameRefOption, 0, "<no reference>"},
      {"reference to no positive offset", NameRefOption, 1, "<invalid ref>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteGame(image_);
    EXPECT_EQ(RunScripted(OpenOption(c.option) + HexDigitsOf(c.value) + Keys{keys::Enter}), 0);
    Image expected = WithValue(image_, 0, c.option, c.value, 4);
    ExpectImage(GameBytes(), expected);
    ASSERT_EQ(ExpectedRefText(expected, 0, c.option), c.shown);
    EXPECT_EQ(ValueCell(PaneRects[OptionPane].Y1 + c.option), Padded(c.shown));
  }
}

// ---------------------------------------------------------------------------------------------
// What follows the dialog.

TEST_F(EditPaneProgramTest, CursorKeyEndingTheDialogActsInTheOptionPane) {
  // WaitKey takes the leading 0 of Down; its second code then moves the option highlight.
  EXPECT_EQ(RunScripted(OpenOption(2) + Typed("5\r") + keys::Down()), 0);
  ExpectImage(GameBytes(), WithValue(image_, 0, 2, 5, 2));
  EXPECT_EQ(Pane, OptionPane);
  EXPECT_EQ(PaneStates[OptionPane].Cursor, 3);
  EXPECT_EQ(Cell(32, 7), '[');
  EXPECT_EQ(Cell(54, 7), ']');
  EXPECT_EQ(Cell(32, 6), ' ');
}

TEST_F(EditPaneProgramTest, DialogEndsWithTheOptionPaneActiveFromAnyPane) {
  const struct {
    const char* name;
    Keys open;
  } cases[] = {
      {"Space in the table pane", Keys{keys::Space}},
      {"Space in the section pane", keys::Right() + Keys{keys::Space}},
      {"Space in the option pane", Repeat(keys::Right(), 2) + Keys{keys::Space}},
      {"Enter in the option pane", Repeat(keys::Right(), 2) + Keys{keys::Enter}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteGame(image_);
    // Esc cancels the entry, 'x' ends the dialog, and Down then goes to the option pane.
    EXPECT_EQ(RunScripted(c.open + Keys{keys::Esc, 'x'} + keys::Down()), 0);
    ExpectImage(GameBytes(), image_);
    EXPECT_EQ(Pane, OptionPane);
    EXPECT_EQ(PaneStates[TablePane].Cursor, 0);
    EXPECT_EQ(PaneStates[SectionPane].Cursor, 0);
    EXPECT_EQ(PaneStates[OptionPane].Cursor, 1);
    EXPECT_EQ(Cell(30, 3), 0xC9) << "option pane frame double";
    EXPECT_EQ(Cell(1, 3), 0xDA) << "table pane frame single";
  }
}

TEST_F(EditPaneProgramTest, WorkAreaIsRebuiltAsPlainNavigationLeavesIt) {
  // After a dialog the screen is exactly what the same highlights give without one: the
  // dialog's cells are gone, the lists and brackets are drawn again, the title row is intact.
  const struct {
    const char* name;
    Keys dialog;
    Keys plain;
  } cases[] = {
      {"saved number", OpenOption(2) + Typed("7\rx"),
       Repeat(keys::Right(), 2) + Repeat(keys::Down(), 2)},
      {"rejected number", OpenOption(14) + Typed("999\rx"),
       Repeat(keys::Right(), 2) + Repeat(keys::Down(), 14)},
      {"canceled reference", OpenOption(3) + Typed("12\x1bx"),
       Repeat(keys::Right(), 2) + Repeat(keys::Down(), 3)},
      {"read-only table", keys::Down() + Keys{keys::Space, 'x'},
       keys::Down() + Repeat(keys::Right(), 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteGame(image_);
    ASSERT_EQ(RunScripted(c.plain), 0);
    const std::vector<std::string> plain = WholeScreen();
    WriteGame(image_);
    ASSERT_EQ(RunScripted(c.dialog), 0);
    const std::vector<std::string> afterDialog = WholeScreen();
    for (int row = 1; row <= ScreenRows; ++row)
      EXPECT_EQ(afterDialog[row - 1], plain[row - 1]) << "row " << row;
    EXPECT_EQ(ScreenText(1, 1, 14), "\xCD\xCD Velloran \xCD\xCD");
  }
}

// ---------------------------------------------------------------------------------------------
// The Structures table has no known layout: its dialog offers no entry and writes nothing.

TEST_F(EditPaneProgramTest, StructuresDialogReadsNoEntry) {
  // The dialog only waits for one key: Down's leading 0 ends it, its second code moves the
  // option highlight. An entry routine would have swallowed both.
  EXPECT_EQ(RunScripted(keys::Down() + Keys{keys::Space} + keys::Down()), 0);
  ExpectImage(GameBytes(), image_);
  EXPECT_EQ(Pane, OptionPane);
  EXPECT_EQ(PaneStates[TablePane].Cursor, 1);
  EXPECT_EQ(PaneStates[OptionPane].Cursor, 1);
}

TEST_F(EditPaneProgramTest, StructuresDialogWritesNothing) {
  const struct {
    const char* name;
    Keys keys;
  } cases[] = {
      {"number typed after Space", keys::Down() + Keys{keys::Space} + Typed("200\r")},
      {"number typed after Enter on option 12", keys::Down() + Repeat(keys::Right(), 2) +
                                                    Repeat(keys::Down(), 12) + Keys{keys::Enter} +
                                                    Typed("200\r")},
      {"reference typed on option 1", keys::Down() + Repeat(keys::Right(), 2) + keys::Down() +
                                          Keys{keys::Enter} + Typed("12345678\r")},
      {"second record", keys::Down() + keys::Right() + keys::Down() + keys::Right() +
                            Keys{keys::Enter} + Typed("1\r")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteGame(image_);
    EXPECT_EQ(RunScripted(c.keys), 0);
    ExpectImage(GameBytes(), image_);
    EXPECT_EQ(Pane, OptionPane);
  }
}

// ---------------------------------------------------------------------------------------------
// The dialog on the screen while it is up: the state is set up directly and EditNumber or
// EditReference is called; both end with WaitKey, before RunEditPane would rebuild the screen.

class EditDialogTest : public GameFileTest {
 protected:
  void TearDown() override {
    if (open_) CloseGameFile();
  }

  // Opens the game file on a scripted console, draws the start screen, highlights option k of
  // record r and puts up the edit pane as RunEditPane has it when the dialog starts: option
  // pane frame, edit pane frame, and the cursor after the type name of the data type row.
  void OpenDialog(const Keys& script, int32_t record, int32_t option) {
    ConsoleStartScripted(script.data(), static_cast<int>(script.size()));
    ASSERT_TRUE(OpenGameFile("DUNE2.EXE"));
    open_ = true;
    InitScreen();
    PaneStates[SectionPane].Cursor = record;
    PaneStates[OptionPane].Cursor = option;
    Pane = EditPane;
    DrawPaneFrame(OptionPane);
    DrawPaneFrame(EditPane);
    PutCursor(29 + TextLength(TypeNames[OptionList[option].Type]), 8);
  }

  // Runs the dialog that fits the option's data type, with the range for a numeric one.
  static void RunDialog(int32_t option, int32_t min, int32_t max) {
    if (OptionList[option].Type == 3)
      EditReference();
    else
      EditNumber(min, max);
  }

  Image Close() {
    CloseGameFile();
    open_ = false;
    return GameBytes();
  }

  // The status at (49, 12) and the saved value at (49, 14), each followed by blanks.
  static void ExpectOutcome(const std::string& status, const std::string& saved) {
    EXPECT_EQ(ScreenText(12, 49, 65), status + Blanks(17 - static_cast<int>(status.size())));
    EXPECT_EQ(ScreenText(14, 49, 65), saved + Blanks(17 - static_cast<int>(saved.size())));
  }

  // The dialog ended with one key read by WaitKey: the option pane is active and the key
  // after it still unread.
  static void ExpectEndedByOneKey() {
    EXPECT_EQ(Pane, OptionPane);
    EXPECT_EQ(NextKey(), 'Y');
  }

  // EditNumber and EditReference leave the cursor where WaitKey parked it.
  static void ExpectCursorParked() {
    EXPECT_EQ(ConsoleCursorColumn(), 1);
    EXPECT_EQ(ConsoleCursorRow(), 25);
  }

  bool open_ = false;
};

struct DialogCase {
  const char* name;
  int32_t option;
  int32_t min;
  int32_t max;
  Keys keys;
  int rangeColumn;  // where the range text starts on row 8
  std::string range;
  std::string field;  // row 12 from column 19 to the end of the field
  std::string status;
  std::string saved;
  uint32_t value;  // written when status is "Saved."
};

TEST_F(EditDialogTest, NumberDialogScreenAndBytes) {
  const DialogCase cases[] = {
      {"signed byte saved", 15, -128, 127, Typed("-128\r"), 40, " (-128,127)",
       "-128" + std::string(14, '_'), "Saved.", "-128", 0x80},
      {"unsigned byte too large", 14, 0, 255, Typed("256\r"), 42, " (0,255)",
       "256" + std::string(15, '_'), "Value too large!", "", 0},
      {"signed byte too small", 15, -128, 127, Typed("-129\r"), 40, " (-128,127)",
       "-129" + std::string(14, '_'), "Value too small!", "", 0},
      {"2-byte canceled", 6, -32768, 32767, Typed("12\x1b"), 35, " (-32768,32767)",
       "12" + std::string(16, '_'), "Canceled", "", 0},
      {"2-byte negative saved", 0, -32768, 32767, Typed("-2\r"), 35, " (-32768,32767)",
       "-2" + std::string(16, '_'), "Saved.", "-2", 0xFFFE},
      {"structure empty entry saves 0", 12, 0, 255, Typed("\r"), 38, " (0,255)",
       std::string(18, '_'), "Saved.", "0", 0},
  };
  for (const DialogCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteGame(image_);
    ASSERT_NO_FATAL_FAILURE(OpenDialog(c.keys + Typed("ZY"), 0, c.option));
    RunDialog(c.option, c.min, c.max);

    const int rangeEnd = c.rangeColumn + static_cast<int>(c.range.size()) - 1;
    EXPECT_EQ(ScreenText(8, c.rangeColumn, rangeEnd), c.range);
    EXPECT_EQ(ScreenText(8, rangeEnd + 1, 65), Blanks(65 - rangeEnd));
    EXPECT_EQ(ScreenText(12, 17, 38), "[ " + c.field + " ]");
    for (int row = 13; row <= 18; ++row) {
      EXPECT_EQ(Cell(17, row), ' ') << row;
      EXPECT_EQ(Cell(38, row), ' ') << row;
    }
    ExpectOutcome(c.status, c.saved);
    ExpectCursorParked();
    ExpectEndedByOneKey();

    bool saved = c.status == "Saved.";
    int width = c.option == 15 || c.option == 14 ? 1 : 2;
    ExpectImage(Close(), saved ? WithValue(image_, 0, c.option, c.value, width) : image_);
  }
}

TEST_F(EditDialogTest, ReferenceDialogScreenAndBytes) {
  const DialogCase cases[] = {
      {"saved as typed", NameRefOption, 0, 0, Typed("12345678\r"), 0, "", "12 34 56 78", "Saved.",
       "12 34 56 78", 0x12345678},
      {"empty entry saves zeros", NameRefOption, 0, 0, Typed("\r"), 0, "", "00 00 00 00", "Saved.",
       "00 00 00 00", 0},
      {"canceled after completion", WsaRefOption, 0, 0, Typed("7\x1b"), 0, "", "70 00 00 00",
       "Canceled", "", 0},
  };
  for (const DialogCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteGame(image_);
    ASSERT_NO_FATAL_FAILURE(OpenDialog(c.keys + Typed("ZY"), 0, c.option));
    RunDialog(c.option, c.min, c.max);

    EXPECT_EQ(ScreenText(8, 35, 65), Blanks(31)) << "no range text after \"4-byte\"";
    EXPECT_EQ(ScreenText(12, 17, 38), "[ " + c.field + Blanks(8) + "]");
    ExpectOutcome(c.status, c.saved);
    ExpectCursorParked();
    ExpectEndedByOneKey();

    bool saved = c.status == "Saved.";
    ExpectImage(Close(), saved ? WithValue(image_, 0, c.option, c.value, 4) : image_);
  }
}

// ---------------------------------------------------------------------------------------------
// A game file that ends inside a record: a write that would pass its end is not made.

TEST_F(EditDialogTest, WriteThatWouldPassTheEndIsNotMade) {
  const struct {
    const char* name;
    int32_t option;
    int32_t min;
    int32_t max;
    int width;
    int bytesInFile;  // bytes of the option that the file still holds
    const char* typed;
    uint32_t value;
  } cases[] = {
      {"2-byte, second byte missing", 6, -32768, 32767, 2, 1, "5\r", 5},
      {"2-byte, both bytes present", 6, -32768, 32767, 2, 2, "5\r", 5},
      {"1-byte, file ends before it", 15, -128, 127, 1, 0, "-1\r", 0xFF},
      {"reference, last byte missing", WsaRefOption, 0, 0, 4, 3, "12345678\r", 0x12345678},
      {"reference, all bytes present", WsaRefOption, 0, 0, 4, 4, "12345678\r", 0x12345678},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t offset = SyntheticOptionOffset(0, c.option);
    const Image shortImage(image_.begin(), image_.begin() + offset + c.bytesInFile);
    WriteGame(shortImage);
    ASSERT_NO_FATAL_FAILURE(OpenDialog(Typed(c.typed) + Typed("ZY"), 0, c.option));
    RunDialog(c.option, c.min, c.max);

    const bool fits = c.bytesInFile == c.width;
    if (fits) {
      EXPECT_EQ(ScreenText(12, 49, 54), "Saved.");
    } else {
      ExpectOutcome("Past end of file!", "");
    }
    ExpectCursorParked();
    ExpectEndedByOneKey();
    Image expected = shortImage;
    if (fits) PutLittleEndian(expected, offset, c.value, c.width);
    ExpectImage(Close(), expected);
  }
}

// ---------------------------------------------------------------------------------------------
// The name no longer names the file the editor holds: nothing is written, to either file.

TEST_F(EditDialogTest, WriteToAFileThatLostItsNameIsNotMade) {
  const struct {
    const char* name;
    int32_t option;
    const char* typed;
    bool newFile;  // another file takes the name
  } cases[] = {
      {"number, file deleted", 6, "5\r", false},
      {"reference, file replaced", WsaRefOption, "12345678\r", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteGame(image_);
    ASSERT_NO_FATAL_FAILURE(OpenDialog(Typed(c.typed) + Typed("ZY"), 0, c.option));
    ASSERT_EQ(std::rename("DUNE2.EXE", "OLD.EXE"), 0);
    const Image other(image_.size(), 0x5A);
    if (c.newFile) {
      ASSERT_TRUE(WriteFileBytes(GamePath(), other));
    }
    RunDialog(c.option, -32768, 32767);

    ExpectOutcome("File replaced!", "");
    ExpectCursorParked();
    ExpectEndedByOneKey();
    Close();
    ExpectImage(ReadFileBytes(folder_.File("OLD.EXE")), image_);
    if (c.newFile) {
      ExpectImage(GameBytes(), other);
    }
    std::remove("OLD.EXE");
    std::remove("DUNE2.EXE");
  }
}

TEST_F(EditPaneProgramTest, ShortFileKeepsItsSizeAndBytes) {
  const int32_t offset = SyntheticOptionOffset(3, 12);
  const Image shortImage(image_.begin(), image_.begin() + offset + 1);
  const struct {
    const char* name;
    Keys keys;
  } cases[] = {
      {"2-byte option straddling the end", OpenRecordOption(3, 12) + Typed("200\r")},
      {"signed byte after the end", OpenRecordOption(3, 15) + Typed("-1\r")},
      {"reference of the next record", OpenRecordOption(4, 1) + Typed("\r")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteGame(shortImage);
    EXPECT_EQ(RunScripted(c.keys), 0);
    ExpectImage(GameBytes(), shortImage);
    EXPECT_EQ(Pane, OptionPane);
  }
}

// ---------------------------------------------------------------------------------------------
// A data type with no dialog: the edit pane reads one key and hands back to the option pane.

TEST_F(EditDialogTest, UnknownDataTypeReadsOneKeyAndWritesNothing) {
  for (DataType type : {-1, 10, 255}) {
    SCOPED_TRACE(type);
    WriteGame(image_);
    ASSERT_NO_FATAL_FAILURE(OpenDialog(Typed("ZY"), 0, 0));
    OptionList[0].Type = type;
    RunEditPane();
    ExpectEndedByOneKey();
    ExpectImage(Close(), image_);
  }
}

}  // namespace
