// Records and limits that the game data and the editor share.
#pragma once

#include <cstdint>

// Bounded texts are NUL-terminated byte arrays of a fixed capacity; a text never holds byte 0,
// so the terminator is unambiguous. Storing a longer text keeps its first characters.
constexpr int EntryTextMax = 10;
constexpr int TypeNameMax = 15;
constexpr int ListTextMax = 20;
constexpr int LongTextMax = 255;
constexpr int ValueTextMax = 18;

// The room of a built-in table: its records (sections) and the option entries of a record.
constexpr int SectionSlots = 28;
constexpr int OptionSlots = 50;

// A reference (data type 3) is four bytes: a 32-bit file offset plus a fixed base.
constexpr int RefWidth = 4;

// Data type of an option, -1 (empty entry) to 9.
using DataType = int32_t;

struct OptionEntry {
  DataType Type;
  char Name[ListTextMax + 1];
};
