// One run of the whole editor on the in-memory console with a synthetic game file, checking
// its invariants at every key read. Shared by the libFuzzer targets and the replay test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum class FuzzInput {
  Keys,          // the input is the sequence of key codes
  TextsAndKeys,  // two length bytes, that many bytes of reference texts, then the key codes
  // A buffer size byte, a read size byte, then bytes from the terminal: decoded through the
  // driver's key decoder in reads of varying size, the keys then drive the editor.
  TerminalBytes,
};

// Runs one session; returns an empty string when every check held, else what failed.
std::string RunFuzzSession(const uint8_t* data, size_t size, FuzzInput kind);
