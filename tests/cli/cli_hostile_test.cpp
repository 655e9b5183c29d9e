// Hostile input: every one is refused with a message that shows no control byte, in bounded
// memory, with the game file unchanged; a closed output pipe ends the run quietly.

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli_fixture.hpp"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool Sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif
#else
constexpr bool Sanitized = false;
#endif

// A message as a terminal would get it: visible bytes and the one line end.
bool Visible(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n' && i + 1 == text.size()) continue;
    if (c < 0x20 || c == 0x7F ||
        (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0))
      return false;
    if (c >= 0x80 && c < 0xC0 && (i == 0 || static_cast<unsigned char>(text[i - 1]) < 0x80))
      return false;  // a lone continuation byte, such as 8-bit CSI
  }
  return true;
}

struct Hostile {
  const char* Name;
  std::string Input;    // for --apply -
  const char* Message;  // part of the one line on standard error
};

class CliHostileApply : public CliTest, public ::testing::WithParamInterface<Hostile> {};

TEST_P(CliHostileApply, IsRefusedVisiblyInBoundedMemoryAndNothingWritten) {
  RunOptions options;
  // Far less than what reading all of a 20 MiB input as the library's values would take.
  if (!Sanitized) options.MemoryLimitMiB = 160;
  ProgramRun run = RunProgramWith(folder_.Path(), {"--apply", "-"}, GetParam().Input, options);
  EXPECT_EQ(run.Code, 2) << run.Err;
  EXPECT_NE(run.Err.find(GetParam().Message), std::string::npos) << run.Err;
  EXPECT_TRUE(Visible(run.Err)) << run.Err;
  EXPECT_EQ(run.Err.find('\n'), run.Err.size() - 1);
  EXPECT_EQ(run.Out, "");
  EXPECT_EQ(GameBytes(), image_);
}

// A text of one piece repeated, after an opening bracket and before an end.
std::string Repeated(const char* piece, int count, const char* end) {
  std::string text(1, '[');
  for (int i = 0; i < count; ++i) text.append(piece);
  text.append(end);
  return text;
}

const std::string Row = R"({"section":0,"option":6,"value":51)";

INSTANTIATE_TEST_SUITE_P(
    Inputs, CliHostileApply,
    ::testing::Values(
        Hostile{"NumberOutOfRangeUnderAnIgnoredKey", "[" + Row + R"(,"offset":-1e999}])",
                "number overflow"},
        Hostile{"HugeIndex", R"([{"section":99999999999999999999999,"option":6,"value":1}])",
                "must be indexes or names"},
        Hostile{"DuplicateKey", "[" + Row + R"(,"value":52}])", "key 'value' given twice"},
        Hostile{"NulInCsv", std::string("section,option,value\n0,6,5\0\n", 27),
                "line 2: a NUL byte"},
        Hostile{"EscapeInAColumnName", "section,option,value,\x1b]0;owned\x07\n0,6,51,x\n",
                "unknown column '\\x1B]0;owned\\x07'"},
        Hostile{"EscapeInACell", "section,option,value\n\x1b[2J,6,51\n",
                "no record named '\\x1B[2J'"},
        Hostile{"EightBitControls",
                "section,option,value\n\x9b"
                "31m\xc2\x9b,6,51\n",
                "'\\x9B31m\\xC2\\x9B'"},
        Hostile{"EndlessZeros", std::string(20 << 20, '\0'), "larger than 16 MiB"},
        Hostile{"EndlessArray", Repeated("[", 20 << 20, ""), "larger than 16 MiB"},
        Hostile{"ManyValues", Repeated("0,", 1100000, "0]"), "JSON values; no dump holds so many"},
        Hostile{"DeepArrays", Repeated("[", 10 << 20, ""), "JSON values; no dump holds so many"},
        Hostile{"ManyCells", "section,option,value\n" + Repeated("0,", 1100000, "0\n"),
                "cells; no dump holds so many"}),
    [](const auto& param) { return std::string(param.param.Name); });

TEST_F(CliTest, NamesFromOutsideAreShownVisibly) {
  ProgramRun input = Run({"--apply", "\x1b[2Jmod.csv"});
  EXPECT_EQ(input.Code, 2);
  EXPECT_EQ(input.Err,
            "velloran: cannot read \"\\x1B[2Jmod.csv\": No such file or directory (error 2)\n");
  ProgramRun game = Run({"--dump", "a\nb\x7f"});
  EXPECT_EQ(game.Code, 1);
  EXPECT_EQ(game.Err, "velloran: cannot open \"a\\x0Ab\\x7F\": no such file\n");
  ProgramRun option = Run({"--\x1b[31m"});
  EXPECT_EQ(option.Code, 2);
  EXPECT_EQ(option.Err.substr(0, 40), "velloran: unrecognized option '--\\x1B[31");
}

TEST_F(CliTest, WhatIsNoRegularFileIsNamedForWhatItIs) {
  std::filesystem::create_directory(folder_.File("folder"));
  ASSERT_EQ(mkfifo(folder_.File("fifo").c_str(), 0600), 0);
  int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string socketPath = folder_.File("socket");
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  socketPath.copy(address.sun_path, socketPath.size());
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  struct Case {
    std::string Name;
    const char* Reason;
  };
  const Case cases[] = {{"folder", "is a directory"},
                        {"fifo", "is a FIFO (a named pipe), not a regular file"},
                        {"socket", "is a socket, not a regular file"},
                        {"/dev/null", "is a device, not a regular file"}};
  for (const Case& c : cases) {
    for (std::vector<std::string> mode :
         {std::vector<std::string>{"--dump"}, std::vector<std::string>{"--set", "0", "6", "1"}}) {
      mode.push_back(c.Name);
      ProgramRun run = Run(mode);
      EXPECT_EQ(run.Code, 1);
      EXPECT_EQ(run.Err, "velloran: cannot open \"" + c.Name + "\": " + c.Reason + "\n");
    }
  }
  close(listener);
}

// A reader that has gone ends the run as it ends any command-line tool: by SIGPIPE, even after
// a warning on standard error, and with no message of its own.
TEST_F(CliTest, AClosedOutputPipeEndsTheRunQuietly) {
  for (int32_t r = 0; r < 27; ++r) PutLittleEndian(image_, SyntheticOptionOffset(r, 1), 0, 4);
  WriteGame(image_);
  RunOptions closed;
  closed.OutputClosed = true;
  ProgramRun dump = RunProgramWith(folder_.Path(), {"--dump"}, "", closed);
  EXPECT_EQ(dump.Signal, SIGPIPE);
  EXPECT_NE(dump.Err.find("warning: "), std::string::npos);
  EXPECT_EQ(dump.Err.find("Runtime error"), std::string::npos) << dump.Err;
  ProgramRun help = RunProgramWith(folder_.Path(), {"--help"}, "", closed);
  EXPECT_EQ(help.Signal, SIGPIPE);
  EXPECT_EQ(help.Err, "");
}

}  // namespace
