/*
 * Drives the editor in the test's own process and gives each test a folder to do it in. Key
 * helpers build byte sequences, which either PressKeys feeds to the dispatcher one by one or
 * RunScripted hands to the console before running the whole program. ScreenText and Cell then read
 * the result from the console. The fixture's folder is a member, so it exists and is the current
 * directory before SetUp writes the game into it.
 */
#include "test_support.hpp"

#ifdef _WIN32
#include <process.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <climits>
#include <cstdlib>
#include <filesystem>

#include "synthetic_game.hpp"
#include "velloran/app.hpp"
#include "velloran/console.hpp"
#include "velloran/state.hpp"

namespace keys {
// PressKeys treats the two bytes of an extended key as two steps, with a dispatch and a redraw
// after the 0 as well.
std::vector<unsigned char> Codes(KeyName name) {
  const KeyDefinition& key = KeyTable[name];
  if (key.Extended) return {0, key.Code};
  return {key.Code};
}
std::vector<unsigned char> Up() {
  return Codes(KeyNameUp);
}
std::vector<unsigned char> Down() {
  return Codes(KeyNameDown);
}
std::vector<unsigned char> Left() {
  return Codes(KeyNameLeft);
}
std::vector<unsigned char> Right() {
  return Codes(KeyNameRight);
}
std::vector<unsigned char> PgUp() {
  return Codes(KeyNamePgUp);
}
std::vector<unsigned char> PgDn() {
  return Codes(KeyNamePgDn);
}
std::vector<unsigned char> Home() {
  return Codes(KeyNameHome);
}
std::vector<unsigned char> End() {
  return Codes(KeyNameEnd);
}
std::vector<unsigned char> Text(const std::string& text) {
  return {text.begin(), text.end()};
}
}  // namespace keys

std::vector<unsigned char> operator+(std::vector<unsigned char> a,
                                     const std::vector<unsigned char>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TempFolder::TempFolder() {
#ifdef _WIN32
  // A name of this process and a count: tests of one program run one after the other.
  static int made = 0;
  std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      ("velloran-test-" + std::to_string(_getpid()) + "-" + std::to_string(++made));
  std::filesystem::create_directories(folder);
  path_ = folder.string();
#else
  // mkdtemp writes the final name over the X's, so this must be a writable array.
  char pattern[] = "/tmp/velloran-test-XXXXXX";
  path_ = mkdtemp(pattern);
#endif
  previous_ = std::filesystem::current_path().string();
  std::filesystem::current_path(path_);
}

TempFolder::~TempFolder() {
  // Step out first: Windows refuses to remove a process's current directory.
  std::filesystem::current_path(previous_);
  // With an error code, a failed removal does not throw out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string ScreenText(int row, int first, int last) {
  std::string text;
  for (int c = first; c <= last; ++c) {
    uint16_t cell = ConsoleCell(c, row);
    // Compare before the cast, which keeps only the low byte.
    text += cell == UnknownCell ? '?' : static_cast<char>(cell);
  }
  return text;
}

unsigned char Cell(int column, int row) {
  return static_cast<unsigned char>(ConsoleCell(column, row));
}

bool LeasesWork(const std::string& folder) {
#ifndef F_SETLEASE
  (void)folder;
  return false;
#else
  std::string path = folder + "/lease-probe";
  int fd = open(path.c_str(), O_RDWR | O_CREAT, 0600);
  if (fd < 0) return false;
  // A write lease needs the file open nowhere else, which holds for this fresh probe.
  bool works = fcntl(fd, F_SETLEASE, F_WRLCK) == 0;
  if (works) fcntl(fd, F_SETLEASE, F_UNLCK);
  close(fd);
  unlink(path.c_str());
  return works;
#endif
}

void PressKeys(const std::vector<unsigned char>& codes) {
  for (unsigned char code : codes) {
    Key = code;
    PutCursor(1, 25);
    HandleKey();
    RedrawScreen();
  }
}

int RunScripted(const std::vector<unsigned char>& keys) {
  ConsoleStartScripted(keys.data(), static_cast<int>(keys.size()));
  return MainProgram();
}

void GameFileTest::SetUp() {
  image_ = MakeSyntheticGame();
  WriteGame(image_);
}

std::vector<unsigned char> GameFileTest::GameBytes() const {
  return ReadFileBytes(GamePath());
}

void GameFileTest::WriteGame(const std::vector<unsigned char>& image) const {
  // ASSERT_TRUE leaves only this function; when called from SetUp, the fatal failure makes
  // GoogleTest skip the test body.
  ASSERT_TRUE(WriteFileBytes(GamePath(), image));
}
