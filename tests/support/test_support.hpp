// Shared fixture for the tests that run the editor's logic on the scripted console with a
// real game file in a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "velloran/key_codes.hpp"

// Key codes as the console delivers them.
namespace keys {
constexpr unsigned char Enter = KeyTable[KeyNameEnter].Code;
constexpr unsigned char Esc = KeyTable[KeyNameEsc].Code;
constexpr unsigned char Backspace = KeyTable[KeyNameBackspace].Code;
constexpr unsigned char Space = KeyTable[KeyNameSpace].Code;
// The console codes of a key: its code, or 0 and its code for a cursor or paging key.
std::vector<unsigned char> Codes(KeyName name);
std::vector<unsigned char> Up();
std::vector<unsigned char> Down();
std::vector<unsigned char> Left();
std::vector<unsigned char> Right();
std::vector<unsigned char> PgUp();
std::vector<unsigned char> PgDn();
std::vector<unsigned char> Home();
std::vector<unsigned char> End();
std::vector<unsigned char> Text(const std::string& text);
}  // namespace keys

std::vector<unsigned char> operator+(std::vector<unsigned char> a,
                                     const std::vector<unsigned char>& b);

// A temporary folder that is the current directory for the test's lifetime.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
  std::string previous_;
};

// The text of cells from column first to column last of a row; unknown cells show as '?'.
std::string ScreenText(int row, int first = 1, int last = 80);
unsigned char Cell(int column, int row);

// Whether a file that the game file layer holds can meanwhile be opened by anyone else, to look
// at its bytes or change them: not on Windows, where the share mode keeps everyone out.
#ifdef _WIN32
constexpr bool HeldFileIsOpenToOthers = false;
#else
constexpr bool HeldFileIsOpenToOthers = true;
#endif

// Whether the file system of a folder grants write leases, on which the game file's check for
// other open descriptors rests.
bool LeasesWork(const std::string& folder);

// Handles each code as the main loop does (cursor parked, dispatch, refresh), on a program
// already started with InitScreen; Esc is not special here.
void PressKeys(const std::vector<unsigned char>& codes);

// Runs the main program on the scripted console with the given keys; the game file of the
// folder, if any, is used as it is. Returns the exit code.
int RunScripted(const std::vector<unsigned char>& keys);

// A fixture with a synthetic DUNE2.EXE in a temporary folder.
class GameFileTest : public ::testing::Test {
 protected:
  void SetUp() override;
  std::string GamePath() const { return folder_.File("DUNE2.EXE"); }
  std::vector<unsigned char> GameBytes() const;
  void WriteGame(const std::vector<unsigned char>& image) const;

  TempFolder folder_;
  std::vector<unsigned char> image_;
};
