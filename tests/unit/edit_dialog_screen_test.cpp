// The edit dialog as it stands on the screen while it waits for the key that dismisses it,
// caught through the console's key-read hook during a whole-program run.

#include <string>
#include <vector>

#include "test_support.hpp"
#include "velloran/console.hpp"
#include "velloran/state.hpp"

namespace {

std::vector<std::string> Dialog;  // rows 1 to 25 at the last key read of an open dialog

void CaptureOpenDialog() {
  if (Pane != EditPane || ConsoleCursorColumn() != 1 || ConsoleCursorRow() != 25) return;
  Dialog.clear();
  for (int row = 1; row <= 25; ++row) Dialog.push_back(ScreenText(row));
}

std::string DialogText(int row, int first, int last) {
  return Dialog.at(row - 1).substr(first - 1, last - first + 1);
}

class DialogScreenTest : public GameFileTest {
 protected:
  void SetUp() override {
    GameFileTest::SetUp();
    Dialog.clear();
    ConsoleSetKeyReadHook(CaptureOpenDialog);
  }
  void TearDown() override { ConsoleSetKeyReadHook(nullptr); }
};

std::vector<unsigned char> Repeat(const std::vector<unsigned char>& key, int times) {
  std::vector<unsigned char> all;
  for (int i = 0; i < times; ++i) all = all + key;
  return all;
}

struct DialogCase {
  const char* name;
  std::vector<unsigned char> keys;  // from the start up to the entry's end
  std::string section;              // row 6 from column 17
  std::string option;               // row 7 from column 17
  std::string typeRow;              // row 8 from column 17 to 66
  std::string entryRow;             // row 12 from column 17 to 48
  std::string status;               // row 12 from column 49 to 65
  std::string saved;                // row 14 from column 49 to 65
};

std::string Padded(std::string text, size_t width) {
  text.resize(width, ' ');
  return text;
}

TEST_F(DialogScreenTest, DialogRowsWhileTheOutcomeIsShown) {
  using namespace keys;
  const std::string noField(32, ' ');
  const DialogCase cases[] = {
      {"signed byte saved", Right() + Right() + Repeat(Down(), 15) + Text("\r-12\r"),
       "Section   : Carryall    ", "Option    : Upgrades needed     ",
       "Data type : signed byte (-128,127)", " [ -12_______________ ]", "Saved.", "-12"},
      {"unsigned byte too large", Right() + Right() + Repeat(Down(), 14) + Text("\r256\r"),
       "Section   : Carryall    ", "Option    : Unknown 015         ",
       "Data type : unsigned byte (0,255)", " [ 256_______________ ]", "Value too large!", ""},
      {"reference saved", Right() + Down() + Right() + Down() + Text("\r1a2\r"),
       "Section   : 'Thopter    ", "Option    : Name code ref.      ", "Data type : 4-byte",
       " [ 1A 20 00 00        ]", "Saved.", "1A 20 00 00"},
      {"structures are read-only", Down() + Text(" "), "Section   : Concrete    ",
       "Option    : Short name ID       ", "Data type : 2-byte", noField, "Read-only table", ""},
  };
  for (const DialogCase& c : cases) {
    SCOPED_TRACE(c.name);
    Dialog.clear();
    ASSERT_EQ(RunScripted(c.keys), 0);
    ASSERT_FALSE(Dialog.empty()) << "the dialog never waited for its last key";
    EXPECT_EQ(DialogText(6, 17, 65), Padded(c.section, 49));
    EXPECT_EQ(DialogText(7, 17, 65), Padded(c.option, 49));
    EXPECT_EQ(DialogText(8, 17, 65), Padded(c.typeRow, 49));
    EXPECT_EQ(DialogText(12, 16, 47),
              c.entryRow.size() == 32 ? c.entryRow : Padded(c.entryRow, 32));
    EXPECT_EQ(DialogText(12, 49, 65), Padded(c.status, 17));
    EXPECT_EQ(DialogText(14, 49, 65), Padded(c.saved, 17));
    // The edit pane's double frame over a cleared interior, the option pane's frame single.
    EXPECT_EQ(DialogText(5, 15, 15), "\xC9");
    EXPECT_EQ(DialogText(5, 66, 66), "\xBB");
    EXPECT_EQ(DialogText(19, 15, 15), "\xC8");
    EXPECT_EQ(DialogText(19, 66, 66), "\xBC");
    EXPECT_EQ(DialogText(10, 16, 65), std::string(50, ' '));
    EXPECT_EQ(DialogText(3, 30, 30), "\xDA");
  }
}

}  // namespace
