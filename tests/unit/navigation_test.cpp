// Key dispatch and the movement of the highlight within and between the list panes.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "test_support.hpp"
#include "velloran/app.hpp"
#include "velloran/console.hpp"
#include "velloran/game_file.hpp"
#include "velloran/screen.hpp"
#include "velloran/state.hpp"
#include "velloran/tables.hpp"

namespace {

constexpr unsigned char Marker = '@';

// First text cell of each list pane's window, and the first value cell of the option pane.
struct At {
  int column;
  int row;
};
constexpr At ListCell[4] = {{0, 0}, {5, 4}, {5, 9}, {34, 4}};
constexpr At ValueCell = {59, 4};
constexpr int ListRows[4] = {0, 2, 15, 20};
constexpr int NameLength[4] = {0, 12, 12, 20};

void PutMarker(At at, int count = 1) {
  PutCursor(at.column, at.row);
  for (int i = 0; i < count; ++i) PutChar(Marker);
}

// Markers over the whole first name of pane p: a redraw must cover them, trailing blanks too.
void MarkFirstName(int p) {
  PutMarker(ListCell[p], NameLength[p]);
}

// The name of entry index of the list of pane p, for the table selected in the table pane.
std::string EntryName(int p, int index) {
  const char* const tables[] = {"Units       ", "Structures  "};
  if (p == TablePane) return tables[index];
  if (p == SectionPane)
    return PaneStates[TablePane].Cursor == 0 ? UnitNames[index] : StructureNames[index];
  return UnitOptions[index].Name;
}

// The names in the window of pane p, as they stand on the screen and as its Top says.
void ExpectWindowShowsTop(int p) {
  for (int i = 0; i < ListRows[p]; ++i) {
    std::string name = EntryName(p, PaneStates[p].Top + i);
    int column = ListCell[p].column;
    EXPECT_EQ(ScreenText(ListCell[p].row + i, column, column + static_cast<int>(name.size()) - 1),
              name)
        << "pane " << p << " window row " << i;
  }
}

// Frame corners by pane: left, top, right, bottom.
struct Frame {
  int left;
  int top;
  int right;
  int bottom;
};
constexpr Frame Frames[4] = {{0, 0, 0, 0}, {1, 3, 27, 6}, {1, 8, 27, 24}, {30, 3, 79, 24}};

void ExpectFrameStyle(int p, bool doubled) {
  const Frame& f = Frames[p];
  const std::array<unsigned char, 6> chars =
      doubled ? std::array<unsigned char, 6>{201, 187, 200, 188, 205, 186}
              : std::array<unsigned char, 6>{218, 191, 192, 217, 196, 179};
  EXPECT_EQ(Cell(f.left, f.top), chars[0]) << "pane " << p;
  EXPECT_EQ(Cell(f.right, f.top), chars[1]) << "pane " << p;
  EXPECT_EQ(Cell(f.left, f.bottom), chars[2]) << "pane " << p;
  EXPECT_EQ(Cell(f.right, f.bottom), chars[3]) << "pane " << p;
  EXPECT_EQ(Cell(f.left + 1, f.bottom), chars[4]) << "pane " << p;
  EXPECT_EQ(Cell(f.right, f.top + 1), chars[5]) << "pane " << p;
}

// Everything a key could change: the grid, the cursor, the active pane and the pane states.
struct Snapshot {
  std::vector<uint16_t> cells;
  int column;
  int row;
  int32_t pane;
  std::vector<int32_t> states;
  bool operator==(const Snapshot&) const = default;
};

Snapshot Capture() {
  Snapshot s{{}, ConsoleCursorColumn(), ConsoleCursorRow(), Pane, {}};
  for (int r = 1; r <= ScreenRows; ++r)
    for (int c = 1; c <= ScreenColumns; ++c) s.cells.push_back(ConsoleCell(c, r));
  for (int p = 1; p <= PaneCount; ++p)
    s.states.insert(s.states.end(), {PaneStates[p].Cursor, PaneStates[p].Top, PaneStates[p].Rows,
                                     PaneStates[p].Max});
  return s;
}

Snapshot RunAndCapture(const std::vector<unsigned char>& script) {
  EXPECT_EQ(RunScripted(script), 0);
  return Capture();
}

// The editor after its start, with the game file open, fed one key code at a time as the main
// loop does it: dispatch, then the refresh.
class NavigationTest : public GameFileTest {
 protected:
  void SetUp() override {
    GameFileTest::SetUp();
    ConsoleStartScripted(nullptr, 0);
    ASSERT_TRUE(OpenGameFile("DUNE2.EXE"));
    open_ = true;
    InitScreen();
    RedrawScreen();
  }
  void TearDown() override {
    if (open_) CloseGameFile();
  }
  static void Press(const std::vector<unsigned char>& codes) { PressKeys(codes); }
  // Selects a table in the table pane as a Down or Up there would, then makes pane p active
  // at the given position.
  static void StartAt(int p, int32_t table, int32_t cursor, int32_t top) {
    Pane = TablePane;
    Press(table == 0 ? keys::Up() : keys::Down());
    Pane = p;
    PaneStates[p].Cursor = cursor;
    PaneStates[p].Top = top;
    RefreshPane(p);
    RedrawScreen();
  }

  bool open_ = false;
};

struct Step {
  std::vector<unsigned char> key;
  int32_t cursor;  // afterwards
  int32_t top;
  bool listRedrawn;
};

// Where a walk starts: the active pane, the table selected and the pane's position.
struct Start {
  int pane;
  int32_t table;
  int32_t cursor;
  int32_t top;
};

struct Walk {
  const char* name;
  Start from;
  std::vector<Step> steps;
};

constexpr int32_t Units = 0;
constexpr int32_t Structures = 1;

TEST_F(NavigationTest, HighlightMovesAndScrolls) {
  using namespace keys;
  const Walk walks[] = {
      {"option PgDn four times",
       {OptionPane, Units, 0, 0},
       {{PgDn(), 19, 0, false},
        {PgDn(), 19, 19, true},
        {PgDn(), 19, 27, true},
        {PgDn(), 19, 27, true}}},
      {"option End from the top", {OptionPane, Units, 0, 0}, {{End(), 19, 27, true}}},
      {"option End from (5, 10)", {OptionPane, Units, 5, 10}, {{End(), 19, 27, true}}},
      {"option Home from the bottom", {OptionPane, Units, 19, 27}, {{Home(), 0, 0, true}}},
      {"option Home from (3, 5)", {OptionPane, Units, 3, 5}, {{Home(), 0, 0, true}}},
      {"option PgUp three times",
       {OptionPane, Units, 19, 27},
       {{PgUp(), 0, 27, false}, {PgUp(), 0, 8, true}, {PgUp(), 0, 0, true}}},
      {"option Down and Up inside the window",
       {OptionPane, Units, 4, 3},
       {{Down(), 5, 3, false}, {Up(), 4, 3, false}}},
      {"option scrolls by one at either end",
       {OptionPane, Units, 19, 5},
       {{Down(), 19, 6, true}, {Home(), 0, 0, true}, {Up(), 0, 0, true}}},
      {"option Up at the top", {OptionPane, Units, 0, 0}, {{Up(), 0, 0, true}}},
      {"option Down at the bottom", {OptionPane, Units, 19, 27}, {{Down(), 19, 27, true}}},
      {"option Down onto the last row", {OptionPane, Units, 18, 27}, {{Down(), 19, 27, false}}},
      {"option pane with Structures",
       {OptionPane, Structures, 0, 0},
       {{End(), 19, 27, true}, {PgUp(), 0, 27, false}}},
      {"section End with the unit names", {SectionPane, Units, 0, 0}, {{End(), 14, 12, true}}},
      {"section End with the structure names",
       {SectionPane, Structures, 0, 0},
       {{End(), 14, 4, true}, {Down(), 14, 4, true}, {PgUp(), 0, 4, false}}},
      {"section Up at the top", {SectionPane, Units, 0, 0}, {{Up(), 0, 0, true}}},
      {"section Down inside the window", {SectionPane, Units, 0, 0}, {{Down(), 1, 0, false}}},
      {"table Down and Up",
       {TablePane, Units, 0, 0},
       {{Down(), 1, 0, false}, {Down(), 1, 0, false}, {Up(), 0, 0, false}, {Up(), 0, 0, true}}},
      {"table paging like Down and Up",
       {TablePane, Units, 0, 0},
       {{PgDn(), 1, 0, false},
        {End(), 1, 0, false},
        {PgUp(), 0, 0, false},
        {Home(), 0, 0, true},
        {End(), 1, 0, false},
        {Home(), 0, 0, false},
        {PgUp(), 0, 0, true}}},
  };
  for (const Walk& w : walks) {
    SCOPED_TRACE(w.name);
    const int p = w.from.pane;
    StartAt(p, w.from.table, w.from.cursor, w.from.top);
    for (size_t i = 0; i < w.steps.size(); ++i) {
      const Step& step = w.steps[i];
      SCOPED_TRACE("step " + std::to_string(i + 1));
      MarkFirstName(p);
      PutMarker(ValueCell);
      if (p == TablePane) {
        // Away from their first entries, so that the reset shows.
        PaneStates[SectionPane].Cursor = 3;
        PaneStates[SectionPane].Top = 2;
        PaneStates[OptionPane].Cursor = 4;
        PaneStates[OptionPane].Top = 5;
        MarkFirstName(SectionPane);
      }
      Press(step.key);
      EXPECT_EQ(Pane, p);
      EXPECT_EQ(PaneStates[p].Cursor, step.cursor);
      EXPECT_EQ(PaneStates[p].Top, step.top);
      bool redrawn = Cell(ListCell[p].column, ListCell[p].row) != Marker;
      EXPECT_EQ(redrawn, step.listRedrawn);
      if (redrawn) ExpectWindowShowsTop(p);
      // The table pane reloads both lower panes and the section pane redraws the values after
      // every vertical key; the option pane redraws them with its list.
      bool valuesRedrawn = Cell(ValueCell.column, ValueCell.row) != Marker;
      EXPECT_EQ(valuesRedrawn, p != OptionPane || step.listRedrawn);
      if (p == TablePane) {
        for (int lower : {SectionPane, OptionPane}) {
          EXPECT_EQ(PaneStates[lower].Cursor, 0) << "pane " << lower;
          EXPECT_EQ(PaneStates[lower].Top, 0) << "pane " << lower;
        }
        EXPECT_EQ(PaneStates[SectionPane].Max, step.cursor == 0 ? UnitMax : StructureMax);
        ExpectWindowShowsTop(SectionPane);
        ExpectWindowShowsTop(OptionPane);
        // The section pane is reset before the values are drawn, so they are those of record 0.
        if (step.cursor == 0) {
          EXPECT_EQ(ScreenText(5, 59, 76), "Carryall air trans");
        }
      }
    }
  }
}

TEST_F(NavigationTest, LeftAndRightCycleThePanes) {
  struct Change {
    int from;
    std::vector<unsigned char> key;
    int to;
    bool valuesRedrawn;
  };
  const Change changes[] = {
      {TablePane, keys::Right(), SectionPane, true},
      {SectionPane, keys::Right(), OptionPane, false},
      {OptionPane, keys::Right(), TablePane, false},
      {TablePane, keys::Left(), OptionPane, false},
      {OptionPane, keys::Left(), SectionPane, true},
      {SectionPane, keys::Left(), TablePane, false},
  };
  // Positions away from the first entries, which a pane change must keep.
  Pane = SectionPane;
  Press(keys::Down() + keys::Down());
  Pane = OptionPane;
  Press(keys::PgDn() + keys::Down());
  for (const Change& c : changes) {
    SCOPED_TRACE("from pane " + std::to_string(c.from) + " to " + std::to_string(c.to));
    Pane = c.from;
    RedrawScreen();
    PutMarker(ValueCell);
    Snapshot before = Capture();
    Press(c.key);
    EXPECT_EQ(Pane, c.to);
    EXPECT_EQ(Capture().states, before.states);
    EXPECT_EQ(Cell(ValueCell.column, ValueCell.row) != Marker, c.valuesRedrawn);
    for (int p = TablePane; p <= OptionPane; ++p) ExpectFrameStyle(p, p == c.to);
  }
}

// Whole runs of the main program, compared with each other.
class KeyBindingTest : public GameFileTest {};

TEST_F(KeyBindingTest, KeysWithoutARoleDoNothing) {
  struct Case {
    const char* name;
    std::vector<unsigned char> prefix;
    std::string keys;
  };
  const Case cases[] = {
      {"table pane", {}, "hpkmiqgo\r"},
      {"section pane", keys::Right() + keys::Down(), "hpkmiqgo\r"},
      {"option pane", keys::Left() + keys::Down(), "hpkmiqgo"},
  };
  for (const Case& c : cases) {
    Snapshot expected = RunAndCapture(c.prefix);
    for (char k : c.keys) {
      SCOPED_TRACE(std::string(c.name) + ", key code " + std::to_string(k));
      EXPECT_TRUE(RunAndCapture(c.prefix + keys::Text(std::string(1, k))) == expected);
    }
  }
}

TEST_F(KeyBindingTest, CapitalLettersActAsNavigationKeys) {
  struct Case {
    char capital;
    std::vector<unsigned char> key;
    std::vector<unsigned char> prefix;  // a place where the key has an effect
  };
  const Case cases[] = {
      {'M', keys::Right(), {}},
      {'K', keys::Left(), {}},
      {'P', keys::Down(), keys::Right()},
      {'H', keys::Up(), keys::Right() + keys::Down() + keys::Down()},
      {'Q', keys::PgDn(), keys::Right()},
      {'I', keys::PgUp(), keys::Right() + keys::End()},
      {'O', keys::End(), keys::Left()},
      {'G', keys::Home(), keys::Left() + keys::End()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.capital));
    Snapshot before = RunAndCapture(c.prefix);
    Snapshot withKey = RunAndCapture(c.prefix + c.key);
    Snapshot withCapital = RunAndCapture(c.prefix + keys::Text(std::string(1, c.capital)));
    EXPECT_FALSE(withKey == before);
    EXPECT_TRUE(withCapital == withKey);
  }
}

}  // namespace
