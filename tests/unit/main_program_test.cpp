// The main program on the scripted console: the run without a game file, the start screen,
// the ways the run ends and what the title rows keep through a session.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "synthetic_game.hpp"
#include "test_support.hpp"
#include "velloran/console.hpp"
#include "velloran/game_file.hpp"
#include "velloran/state.hpp"

namespace {

using Keys = std::vector<unsigned char>;

// The credit: the version the build gives the program, in a field of 13 characters.
std::string Credit() {
  std::string credit = "Version " VELLORAN_VERSION;
  credit.resize(13, ' ');
  return credit;
}

std::string TitleRow() {
  std::string row(80, '\xCD');
  row.replace(2, 10, " Velloran ");
  row.replace(64, 13, Credit());
  return row;
}

std::vector<std::string> Grid() {
  std::vector<std::string> rows;
  for (int row = 1; row <= ScreenRows; ++row) rows.push_back(ScreenText(row));
  return rows;
}

void ExpectCursorAtBottomLeft() {
  EXPECT_EQ(ConsoleCursorColumn(), 1);
  EXPECT_EQ(ConsoleCursorRow(), 25);
}

using MainProgramTest = GameFileTest;

// Counts the key reads at which rows 1 and 2 differ from what the start drew.
int KeyReads = 0;
int TitleRowsChanged = 0;
void CheckTitleRows() {
  ++KeyReads;
  if (ScreenText(1) != TitleRow() || ScreenText(2) != std::string(80, ' ')) ++TitleRowsChanged;
}

struct KeyReadHookGuard {
  explicit KeyReadHookGuard(KeyReadHook hook) { ConsoleSetKeyReadHook(hook); }
  ~KeyReadHookGuard() { ConsoleSetKeyReadHook(nullptr); }
  KeyReadHookGuard(const KeyReadHookGuard&) = delete;
  KeyReadHookGuard& operator=(const KeyReadHookGuard&) = delete;
};

TEST(MainProgramNoFileTest, ShowsTheMessageAndEndsOnOneKey) {
  struct Case {
    const char* name;
    Keys keys;
    unsigned char next;  // the key code the run leaves unread
  };
  const Case cases[] = {
      {"an ordinary key", {'x', 'y'}, 'y'},
      {"a cursor key: only its character 0", keys::Down(), 'P'},
      {"Esc", {27, 'y'}, 'y'},
      {"an empty queue", {}, 27},
  };
  TempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RunScripted(c.keys), 0);
    std::vector<std::string> expected(ScreenRows, std::string(80, '?'));
    expected[1].replace(0, 25, "Error opening \"DUNE2.EXE\"");
    EXPECT_EQ(Grid(), expected) << "nothing but the message is drawn";
    ExpectCursorAtBottomLeft();
    EXPECT_EQ(NextKey(), c.next);
  }
  EXPECT_FALSE(std::filesystem::exists(folder.File("DUNE2.EXE")));
  EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

TEST_F(MainProgramTest, EscAsFirstKeyEndsTheRunAfterOneMoreRefresh) {
  EXPECT_EQ(RunScripted({27, 'x'}), 0);
  EXPECT_EQ(NextKey(), 'x') << "the run reads no key after Esc";
  EXPECT_EQ(Key, QuitMarker);
  ExpectCursorAtBottomLeft();

  std::vector<std::string> grid = Grid();
  EXPECT_EQ(grid[0], TitleRow());
  EXPECT_EQ(grid[1], std::string(80, ' '));
  for (int row = 1; row <= ScreenRows; ++row)
    EXPECT_EQ(grid[static_cast<size_t>(row - 1)].find('?'), std::string::npos)
        << "row " << row << " was cleared at start";
  // The screen is left as drawn: lists and frames are still there.
  EXPECT_EQ(ScreenText(4, 5, 16), "Units       ");
  EXPECT_EQ(ScreenText(9, 5, 16), "Carryall    ");
  EXPECT_EQ(ScreenText(4, 34, 53), "Short name ID       ");
  EXPECT_EQ(ScreenText(5, 59, 76), "Carryall air trans");
  EXPECT_EQ(Cell(1, 3), 0xC9) << "the active table pane's frame is double";
  EXPECT_EQ(Cell(30, 3), 0xDA) << "the option pane's frame is single";

  // The file is closed and its lock given back, and nothing in it changed.
  ConsoleStartScripted(nullptr, 0);
  ASSERT_TRUE(OpenGameFile("DUNE2.EXE"));
  CloseGameFile();
  EXPECT_EQ(GameBytes(), image_);
}

TEST_F(MainProgramTest, TitleRow) {
  RunScripted({});
  EXPECT_EQ(ScreenText(1), TitleRow());
  EXPECT_EQ(ScreenText(1, 65, 77), Credit());
  EXPECT_EQ(Cell(3, 1), ' ');
  EXPECT_EQ(Cell(12, 1), ' ');
  EXPECT_EQ(Cell(2, 1), 0xCD);
  EXPECT_EQ(Cell(64, 1), 0xCD);
  EXPECT_EQ(Cell(78, 1), 0xCD);
}

TEST_F(MainProgramTest, KeyYielding255EndsTheRunLikeEsc) {
  ASSERT_EQ(RunScripted({27}), 0);
  std::vector<std::string> afterEsc = Grid();

  EXPECT_EQ(RunScripted({255, 'x'}), 0);
  EXPECT_EQ(NextKey(), 'x') << "the run reads no key after 255";
  EXPECT_EQ(Grid(), afterEsc);
  ExpectCursorAtBottomLeft();
  ConsoleStartScripted(nullptr, 0);
  ASSERT_TRUE(OpenGameFile("DUNE2.EXE"));
  CloseGameFile();
  EXPECT_EQ(GameBytes(), image_);
}

TEST_F(MainProgramTest, TitleRowsSurviveASession) {
  // Navigation in every pane, both tables, a cancelled and an accepted edit, each dialog
  // dismissed with a key of its own.
  Keys session = keys::Right() + keys::PgDn() + keys::End() + keys::Right() + keys::PgDn() +
                 keys::PgDn() + keys::End() + keys::Home() + keys::Text(" ") + keys::Text("\x1B") +
                 keys::Text("x") + keys::Right() + keys::Down() + keys::Up() + keys::Up() +
                 keys::Right() + keys::Text(" 1234\r") + keys::Down() + keys::Text("\r\x1Bx") +
                 keys::Left() + keys::Left() + keys::Down() + keys::Left() + keys::End() +
                 keys::Text(" 7\rx");
  KeyReads = 0;
  TitleRowsChanged = 0;
  {
    KeyReadHookGuard guard(CheckTitleRows);
    EXPECT_EQ(RunScripted(session), 0);
  }
  EXPECT_EQ(KeyReads, static_cast<int>(session.size()) + 1);
  EXPECT_EQ(TitleRowsChanged, 0) << "at some key read";
  EXPECT_EQ(ScreenText(1), TitleRow());
  EXPECT_EQ(ScreenText(2), std::string(80, ' '));
  ExpectCursorAtBottomLeft();
  // The accepted edit shows that the session reached the edit pane and wrote the file.
  std::vector<unsigned char> bytes = GameBytes();
  EXPECT_NE(bytes, image_);
  EXPECT_EQ(GetLittleEndian(bytes, SyntheticOptionOffset(0, 0), 2), 1234u);
}

}  // namespace
