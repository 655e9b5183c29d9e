// One read of a dump (CSV or JSON, any bytes) through the command line's reader, checking
// what it promises. Shared by the libFuzzer target and the replay test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Reads the bytes as a dump; returns an empty string when every check held, else what failed.
std::string RunDumpReaderSession(const uint8_t* data, size_t size);
