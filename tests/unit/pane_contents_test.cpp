// Contents of the list panes: the table names, the record names, the option names and the value
// column, at start and after the highlights move or the table changes.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "synthetic_game.hpp"
#include "test_support.hpp"
#include "velloran/app.hpp"
#include "velloran/console.hpp"
#include "velloran/game_file.hpp"
#include "velloran/screen.hpp"
#include "velloran/state.hpp"
#include "velloran/tables.hpp"
#include "velloran/text.hpp"

namespace {

constexpr unsigned char Marker = '@';
constexpr int OptionRows = 20;
constexpr int SectionRows = 15;

std::string Repeat(unsigned char c, int n) {
  return std::string(static_cast<size_t>(n), static_cast<char>(c));
}

std::string Padded(std::string text, size_t width) {
  text.resize(width, ' ');
  return text;
}

// Interior of a list row from one column left of the left bracket to one right of the right
// bracket: 25 cells with the entry text cut or padded to 20 columns.
std::string ListRow(bool highlighted, const std::string& text) {
  return std::string(" ") + (highlighted ? "[" : " ") + " " + Padded(text.substr(0, 20), 20) +
         (highlighted ? "]" : " ") + " ";
}

// Columns 57 to 78 of an option row: the 18 value cells between two blank columns each side.
std::string ValueRow(const std::string& value) {
  return "  " + Padded(value, 18) + "  ";
}

// The value text of option k of a record: the width of a 1- or 2-byte option, or the text a
// reference designates.
std::string ExpectedValue(const std::vector<unsigned char>& image, int32_t record, int32_t k) {
  switch (SyntheticLayout[k].Type) {
    case 0:
    case 1:
    case 4:
      return "1";
    case 3:
      return ExpectedRefText(image, record, k);
    default:
      return "2";
  }
}

void PutMarkers(int firstColumn, int lastColumn, int firstRow, int lastRow) {
  for (int r = firstRow; r <= lastRow; ++r) {
    PutCursor(firstColumn, r);
    for (int c = firstColumn; c <= lastColumn; ++c) PutChar(Marker);
  }
}

std::vector<uint16_t> Grid() {
  std::vector<uint16_t> cells;
  for (int r = 1; r <= ScreenRows; ++r)
    for (int c = 1; c <= ScreenColumns; ++c) cells.push_back(ConsoleCell(c, r));
  return cells;
}

// The editor started on the scripted console with the game file of the folder open; keys are
// fed one code at a time as the main loop does it: dispatch, then the refresh.
class PaneContentsTest : public GameFileTest {
 protected:
  void TearDown() override {
    if (open_) CloseGameFile();
  }
  void Start() {
    ConsoleStartScripted(nullptr, 0);
    ASSERT_TRUE(OpenGameFile("DUNE2.EXE"));
    open_ = true;
    InitScreen();
    RedrawScreen();
  }
  static void Press(const std::vector<unsigned char>& codes) { PressKeys(codes); }
  // The value column of the option pane's window, for a record of the image.
  void ExpectValuesOf(int32_t record) const {
    for (int i = 0; i < OptionRows; ++i)
      EXPECT_EQ(ScreenText(4 + i, 59, 76),
                Padded(ExpectedValue(image_, record, PaneStates[OptionPane].Top + i), 18))
          << "row " << 4 + i;
  }
  static void ExpectNoLayoutValues() {
    for (int i = 0; i < OptionRows; ++i)
      EXPECT_EQ(ScreenText(4 + i, 59, 76), Padded("<no layout>", 18)) << "row " << 4 + i;
  }

  bool open_ = false;
};

TEST_F(PaneContentsTest, ScreenAfterStart) {
  ASSERT_EQ(RunScripted({}), 0);

  // Title row and the blank row under it.
  EXPECT_EQ(ScreenText(1, 1, 12), Repeat(0xCD, 2) + " Velloran ");
  EXPECT_EQ(ScreenText(1, 13, 64), Repeat(0xCD, 52));
  EXPECT_EQ(ScreenText(1, 65, 77).find_first_of("?\xCD"), std::string::npos);
  EXPECT_EQ(ScreenText(1, 78, 80), Repeat(0xCD, 3));
  EXPECT_EQ(ScreenText(2), Repeat(' ', 80));

  // Frames: the table pane is active and double-lined, the others single.
  EXPECT_EQ(ScreenText(3, 1, 27), "\xC9" + Repeat(0xCD, 25) + "\xBB");
  EXPECT_EQ(ScreenText(6, 1, 27), "\xC8" + Repeat(0xCD, 25) + "\xBC");
  EXPECT_EQ(ScreenText(8, 1, 27), "\xDA" + Repeat(0xC4, 25) + "\xBF");
  EXPECT_EQ(ScreenText(24, 1, 27), "\xC0" + Repeat(0xC4, 25) + "\xD9");
  EXPECT_EQ(ScreenText(3, 30, 79), "\xDA" + Repeat(0xC4, 25) + "\xC2" + Repeat(0xC4, 22) + "\xBF");
  EXPECT_EQ(ScreenText(24, 30, 79), "\xC0" + Repeat(0xC4, 25) + "\xC1" + Repeat(0xC4, 22) + "\xD9");
  for (int row = 4; row <= 23; ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    unsigned char pane12 = row <= 5 ? 0xBA : 0xB3;
    if (row <= 5 || row >= 9) {
      EXPECT_EQ(Cell(1, row), pane12);
      EXPECT_EQ(Cell(27, row), pane12);
    }
    EXPECT_EQ(Cell(30, row), 0xB3);
    EXPECT_EQ(Cell(56, row), 0xB3);
    EXPECT_EQ(Cell(79, row), 0xB3);
  }
  // What lies outside the frames stays blank.
  EXPECT_EQ(ScreenText(7, 1, 29), Repeat(' ', 29));
  EXPECT_EQ(ScreenText(25), Repeat(' ', 80));
  for (int row = 3; row <= 24; ++row) {
    EXPECT_EQ(ScreenText(row, 28, 29), "  ") << "row " << row;
    EXPECT_EQ(Cell(80, row), ' ') << "row " << row;
  }

  // Lists with their brackets on the first rows, and the values of record 0.
  EXPECT_EQ(ScreenText(4, 2, 26), ListRow(true, "Units       "));
  EXPECT_EQ(ScreenText(5, 2, 26), ListRow(false, "Structures  "));
  for (int i = 0; i < SectionRows; ++i)
    EXPECT_EQ(ScreenText(9 + i, 2, 26), ListRow(i == 0, UnitNames[i])) << "row " << 9 + i;
  for (int i = 0; i < OptionRows; ++i) {
    EXPECT_EQ(ScreenText(4 + i, 31, 55), ListRow(i == 0, UnitOptions[i].Name)) << "row " << 4 + i;
    EXPECT_EQ(ScreenText(4 + i, 57, 78), ValueRow(ExpectedValue(image_, 0, i))) << "row " << 4 + i;
  }
  EXPECT_EQ(ScreenText(4, 59, 76), Padded("2", 18));
  EXPECT_EQ(ScreenText(5, 59, 76), "Carryall air trans");
  EXPECT_EQ(ScreenText(7, 59, 76), Padded("<no reference>", 18));
  EXPECT_EQ(ScreenText(18, 59, 76), Padded("1", 18));
}

TEST_F(PaneContentsTest, ValueColumnFollowsTheSectionHighlight) {
  struct Case {
    int32_t record;  // highlighted after one more Down
    int nameRow;
    std::string name;
    std::string wsa;
  };
  const Case cases[] = {
      {1, 5, "'Thopter", "<invalid ref>"},
      {2, 5, "Infantry", ""},
      {3, 5, "Troopers", "TROOPERS.WSA"},
  };
  ASSERT_NO_FATAL_FAILURE(Start());
  Pane = SectionPane;
  for (const Case& c : cases) {
    SCOPED_TRACE("record " + std::to_string(c.record));
    // Each value is written over 18 blanks in columns 59 to 76, and column 77 is left alone.
    PutMarkers(59, 77, 4, 23);
    Press(keys::Down());
    ExpectValuesOf(c.record);
    for (int row = 4; row <= 23; ++row) EXPECT_EQ(Cell(77, row), Marker) << "row " << row;
    EXPECT_EQ(ScreenText(c.nameRow, 59, 76), Padded(c.name, 18));
    EXPECT_EQ(ScreenText(7, 59, 76), Padded(c.wsa, 18));
  }
}

// Nothing of the file is kept between draws: a reference and a text that another program
// changes while the editor runs show at the next draw of the value column.
TEST_F(PaneContentsTest, ValueColumnShowsTheFileAsItIsAtEveryDraw) {
  if (!HeldFileIsOpenToOthers) GTEST_SKIP() << "no other program may write the held file";
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_EQ(ScreenText(5, 59, 76), "Carryall air trans");
  ASSERT_EQ(ScreenText(7, 59, 76), Padded("<no reference>", 18));
  std::vector<unsigned char> changed = image_;
  PointReference(changed, 0, WsaRefOption, {'N', 'E', 'W'});
  // Record 0's name comes first in the text pool; the 0 after it ends the text.
  const std::string name = "Renamed";
  std::copy(name.c_str(), name.c_str() + name.size() + 1, changed.begin() + SyntheticTextPool);
  WriteGame(changed);
  Press(keys::Right());  // to the record pane, which draws the value column again
  EXPECT_EQ(ScreenText(5, 59, 76), Padded("Renamed", 18));
  EXPECT_EQ(ScreenText(7, 59, 76), Padded("NEW", 18));
}

TEST_F(PaneContentsTest, ScrolledOptionsKeepTheirValues) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Pane = OptionPane;
  Press(keys::PgDn() + keys::Down());
  ASSERT_EQ(PaneStates[OptionPane].Top, 1);
  for (int i = 0; i < OptionRows; ++i)
    EXPECT_EQ(ScreenText(4 + i, 34, 53), UnitOptions[1 + i].Name) << "row " << 4 + i;
  ExpectValuesOf(0);
  // Row 5 held the 18 characters of the long name text; now it shows "2" and blanks.
  EXPECT_EQ(ScreenText(4, 59, 76), "Carryall air trans");
  EXPECT_EQ(ScreenText(5, 57, 78), ValueRow("2"));
}

TEST_F(PaneContentsTest, ValueTextsAreWrittenUnfiltered) {
  PointReference(image_, 0, NameRefOption, {'A', 7, 'B', 8, 'C'});
  PointReference(image_, 0, WsaRefOption, {'X', 10, 13, 'Y', 'Z'});
  WriteGame(image_);
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_EQ(ScreenText(8, 1, 2), "\xDA\xC4");  // the refresh has drawn the section frame
  DrawOptionValues();
  // 7 writes nothing and does not move; 8 steps back over the B, which C then overwrites.
  EXPECT_EQ(ScreenText(5, 59, 76), Padded("AC", 18));
  // 10 goes one row down, 13 to column 1: Y and Z land on the section pane's top edge.
  EXPECT_EQ(ScreenText(7, 59, 76), Padded("X", 18));
  EXPECT_EQ(ScreenText(8, 1, 3), "YZ\xC4");
  EXPECT_EQ(ScreenText(8, 59, 76), Padded("2", 18));
}

TEST_F(PaneContentsTest, StructuresShowNoFileData) {
  ASSERT_NO_FATAL_FAILURE(Start());
  // Both lower panes away from their first entries, so that the switch must reset them.
  Pane = SectionPane;
  Press(keys::Down() + keys::Down() + keys::Down());
  Pane = OptionPane;
  Press(keys::PgDn() + keys::Down());

  Pane = TablePane;
  Press(keys::Down());
  ASSERT_EQ(PaneStates[TablePane].Cursor, 1);
  for (int p : {SectionPane, OptionPane}) {
    EXPECT_EQ(PaneStates[p].Cursor, 0) << "pane " << p;
    EXPECT_EQ(PaneStates[p].Top, 0) << "pane " << p;
  }
  EXPECT_EQ(PaneStates[SectionPane].Max, StructureMax);
  EXPECT_EQ(PaneStates[OptionPane].Max, UnitOptionMax);
  EXPECT_EQ(ScreenText(5, 2, 26), ListRow(true, "Structures  "));
  for (int i = 0; i < SectionRows; ++i)
    EXPECT_EQ(ScreenText(9 + i, 2, 26), ListRow(i == 0, StructureNames[i])) << "row " << 9 + i;
  for (int i = 0; i < OptionRows; ++i)
    EXPECT_EQ(ScreenText(4 + i, 31, 55), ListRow(i == 0, UnitOptions[i].Name)) << "row " << 4 + i;
  ExpectNoLayoutValues();

  // The file changes under the editor: every reference now designates another text.
  if (!HeldFileIsOpenToOthers) return;
  for (int32_t r = 0; r <= UnitMax; ++r) {
    PointReference(image_, r, NameRefOption, keys::Text("Changed name " + std::to_string(r)));
    PointReference(image_, r, WsaRefOption, keys::Text("CHANGED" + std::to_string(r) + ".WSA"));
  }
  WriteGame(image_);

  // Up at the top of the section pane redraws the list and the values: nothing changes.
  Pane = SectionPane;
  RedrawScreen();
  std::vector<uint16_t> before = Grid();
  Press(keys::Up());
  EXPECT_TRUE(Grid() == before);
  Press(keys::Down() + keys::Down());
  ExpectNoLayoutValues();
  Pane = OptionPane;
  Press(keys::End());
  ASSERT_EQ(PaneStates[OptionPane].Top, 27);
  ExpectNoLayoutValues();

  // Back on Units, the values come from the file again, as it is now.
  Pane = TablePane;
  Press(keys::Up());
  EXPECT_EQ(PaneStates[SectionPane].Max, UnitMax);
  for (int i = 0; i < SectionRows; ++i)
    EXPECT_EQ(ScreenText(9 + i, 2, 26), ListRow(i == 0, UnitNames[i])) << "row " << 9 + i;
  ExpectValuesOf(0);
  EXPECT_EQ(ScreenText(5, 59, 76), Padded("Changed name 0", 18));
  EXPECT_EQ(ScreenText(7, 59, 76), Padded("CHANGED0.WSA", 18));
}

TEST_F(PaneContentsTest, ListDrawsCutLongTextsAndStopAtTheLastEntry) {
  ASSERT_NO_FATAL_FAILURE(Start());
  CopyText(SectionList[1], LongTextMax, "A record name far longer than its column");
  PaneStates[SectionPane].Max = 3;  // fewer entries than the window has rows
  PutMarkers(5, 5, 9, 23);
  DrawSectionList();
  EXPECT_EQ(ScreenText(9, 2, 26), ListRow(true, UnitNames[0]));
  EXPECT_EQ(ScreenText(10, 2, 26), ListRow(false, "A record name far lo"));
  EXPECT_EQ(ScreenText(11, 5, 16), UnitNames[2]);
  EXPECT_EQ(ScreenText(12, 5, 16), UnitNames[3]);
  for (int row = 13; row <= 23; ++row) EXPECT_EQ(Cell(5, row), Marker) << "row " << row;
}

TEST_F(PaneContentsTest, RefreshOfTheEditPaneDoesNothing) {
  ASSERT_NO_FATAL_FAILURE(Start());
  std::vector<uint16_t> screen = Grid();
  PaneState states[PaneCount + 1];
  std::memcpy(states, PaneStates, sizeof states);
  RefreshPane(EditPane);
  EXPECT_TRUE(Grid() == screen);
  EXPECT_EQ(std::memcmp(states, PaneStates, sizeof states), 0);
}

}  // namespace
