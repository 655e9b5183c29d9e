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
// record and whether the stored bytes are signed (two's complement, least significant byte
// first), the range a number is entered in (the edit dialog's), the range the stored bytes
// can hold, and whether the value is a reference (entered as four hexadecimal bytes).
struct DataTypeFacts {
  char Name[TypeNameMax + 1];
  int32_t Width;
  bool Signed;
  int32_t Min;
  int32_t Max;
  int32_t StoredMin;
  int32_t StoredMax;
  bool IsReference;
};

// Data types 0 to 9; data type -1 marks an empty entry of the option table and has none.
constexpr int DataTypeCount = 10;
extern const DataTypeFacts DataTypes[DataTypeCount];
// The names of the data types, as the table above has them.
extern const char* const TypeNames[DataTypeCount];

extern const OptionEntry UnitOptions[OptionSlots];
constexpr int32_t UnitOptionMax = 46;

constexpr int32_t UnitTableBase = 195760;
// A reference stores the file offset of its text plus this value (most significant first).
extern const unsigned char RefBase[4];

// Where a table's records lie and what they hold: option entries (OptionSlots of them, empty
// ones of type -1 at the end), the file offset of record 0, and whether the layout is known at
// all (without it nothing of the file is shown or written).
struct TableLayout {
  const OptionEntry* Options;
  int32_t Base;
  bool Known;
};

// The unit table as the game file holds it.
constexpr TableLayout UnitLayout = {UnitOptions, UnitTableBase, true};
constexpr int32_t UnitRecordCount = UnitMax + 1;
constexpr int32_t UnitOptionCount = UnitOptionMax + 1;
