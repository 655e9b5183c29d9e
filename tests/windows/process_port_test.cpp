/*
 * Fills small buffers through PortErrorText and checks the text left in them by its length and
 * last character.
 */
#include "velloran/port/process_port.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

namespace {

TEST(ProcessPortTest, ErrorTextIsTheSystemsMessageWithoutItsLineEnd) {
  char text[128];
  PortErrorText(ERROR_SHARING_VIOLATION, text, sizeof text);
  size_t length = std::strlen(text);
  ASSERT_GT(length, 0u);
  EXPECT_NE(text[length - 1], '\n');
  EXPECT_NE(text[length - 1], '\r');
}

TEST(ProcessPortTest, ErrorTextIsCutToTheBufferAndAlwaysEnded) {
  char text[8];
  // With no zero byte beforehand, strlen can stop inside the buffer only at a terminator that the
  // call wrote.
  std::memset(text, 'x', sizeof text);
  PortErrorText(ERROR_FILE_NOT_FOUND, text, sizeof text);
  EXPECT_EQ(std::strlen(text), 7u);
  PortErrorText(0x7FFFFF00, text, sizeof text);
  EXPECT_LT(std::strlen(text), sizeof text);
}

}  // namespace
