// The built-in tables that describe the game data.
#pragma once

#include <cstdint>

#include "velloran/state.hpp"
#include "velloran/types.hpp"

extern const char TableNames[2][ListTextMax + 1];
constexpr int32_t TableMax = 1;

extern const char UnitNames[SectionSlots][LongTextMax + 1];
constexpr int32_t UnitMax = 26;
extern const char StructureNames[SectionSlots][LongTextMax + 1];
constexpr int32_t StructureMax = 18;

// What the program knows of a data type: the name the edit pane shows, the width in the
// record, the range the edit dialog enters a number in, whether the value is a reference
// (entered as four hexadecimal bytes), and the range the bytes hold as they are decoded, which
// the command line accepts so that whatever its dump prints can be written back.
struct DataTypeFacts {
  char Name[TypeNameMax + 1];
  int32_t Width;
  int32_t Min;
  int32_t Max;
  bool IsReference;
  int32_t StoredMin;
  int32_t StoredMax;
};

// Data types 0 to 9; data type -1 marks an empty entry of the option table and has none.
constexpr int DataTypeCount = 10;
extern const DataTypeFacts DataTypes[DataTypeCount];
// The names of the data types, as the table above has them.
extern const char* const TypeNames[DataTypeCount];

extern const OptionEntry UnitOptions[OptionSlots];
constexpr int32_t UnitOptionMax = 46;

constexpr int32_t UnitTableBase = 195760;
extern const unsigned char RefBase[4];
