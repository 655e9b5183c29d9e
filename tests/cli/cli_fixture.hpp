// A temporary folder with a synthetic DUNE2.EXE for the command-line tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "run_program.hpp"
#include "synthetic_game.hpp"
#include "test_support.hpp"

constexpr int32_t TableSize = 27 * SyntheticRecordSize;

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    image_ = MakeSyntheticGame();
    WriteGame(image_);
  }
  std::string GamePath() const { return folder_.File("DUNE2.EXE"); }
  std::vector<unsigned char> GameBytes() const { return ReadFileBytes(GamePath()); }
  void WriteGame(const std::vector<unsigned char>& image) const {
    ASSERT_TRUE(WriteFileBytes(GamePath(), image));
  }
  ProgramRun Run(const std::vector<std::string>& arguments, const std::string& input = "") const {
    return RunProgram(folder_.Path(), arguments, input);
  }

  TempFolder folder_;
  std::vector<unsigned char> image_;
};

// The synthetic file cut off inside the unit table, after 11 whole records and part of one.
inline std::vector<unsigned char> ShortImage(std::vector<unsigned char> image) {
  image.resize(195760 + 11 * SyntheticRecordSize + 40);
  return image;
}

// UTF-16 bytes of a text, as Windows tools save "Unicode" text.
inline std::string Utf16Bytes(const std::u16string& text, bool littleEndian) {
  std::string bytes;
  for (char16_t unit : text) {
    char low = static_cast<char>(unit & 0xFF);
    char high = static_cast<char>(unit >> 8);
    bytes += littleEndian ? std::string{low, high} : std::string{high, low};
  }
  return bytes;
}
