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

extern const char TypeNames[10][TypeNameMax + 1];

extern const OptionEntry UnitOptions[OptionSlots];
constexpr int32_t UnitOptionMax = 46;

constexpr int32_t UnitTableBase = 195760;
extern const unsigned char RefBase[4];
