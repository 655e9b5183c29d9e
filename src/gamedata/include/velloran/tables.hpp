// The built-in tables that describe the game data: their names, records and layouts, and the
// data types. Every name is padded with blanks to the length of its list, so that a newly
// drawn name always covers the one before it. The counts are taken from the arrays: a list
// ends at its first empty name, an option table at its first empty entry (type -1).
#pragma once

#include <cstdint>

#include "velloran/types.hpp"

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

inline constexpr char UnitNames[SectionSlots][LongTextMax + 1] = {
    "Carryall    ", "'Thopter    ", "Infantry    ", "Troopers    ",
    "Soldier     ", "Trooper     ", "Saboteur    ", "Launcher    ",
    "Deviator    ", "Tank        ", "Siege Tank  ", "Devastator  ",
    "Sonic Tank  ", "Trike       ", "Raider Trike", "Quad        ",
    "Harvester   ", "MCV         ", "Death Hand  ", "Rocket      ",
    "ARocket     ", "GRocket     ", "MiniRocket  ", "Bullet      ",
    "Sonic Blast ", "Sandworm    ", "Frigate     ", "",
};

inline constexpr char StructureNames[SectionSlots][LongTextMax + 1] = {
    "Concrete    ",
    "Concrete4   ",
    "Palace      ",
    "Light Fctry ",
    "Heavy Fctry ",
    "Hi Tech     ",
    "IX          ",
    "WOR         ",
    "Const Yard  ",
    "Windtrap    ",
    "Barracks    ",
    "Starport    ",
    "Refinery    ",
    "Repair      ",
    "Wall        ",
    "Turret      ",
    "R-Turret    ",
    "Spice Silo  ",
    "Outpost     ",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
};

inline constexpr OptionEntry UnitOptions[OptionSlots] = {
    {2, "Short name ID       "},
    {3, "Name code ref.      "},
    {2, "Long name ID        "},
    {3, "WSA file code ref.  "},
    {2, "Unknown 005         "},
    {2, "Unknown 006         "},
    {2, "Hit points          "},
    {2, "Unknown 008         "},
    {2, "Sidebar icon gfxID  "},
    {2, "Cost                "},
    {2, "Build Time          "},
    {2, "Tech level          "},
    {8, "Prerequisites       "},
    {2, "Unknown 014         "},
    {0, "Unknown 015         "},
    {1, "Upgrades needed     "},
    {5, "Sidebar command #1  "},
    {5, "Sidebar command #2  "},
    {5, "Sidebar command #3  "},
    {5, "Sidebar command #4  "},
    {2, "Unknown 021         "},
    {0, "Unknown 022         "},
    {2, "Unknown 023         "},
    {2, "Unknown 024         "},
    {4, "Owner               "},
    {2, "Unknown 026         "},
    {2, "Unknown 027         "},
    {0, "Unknown 028         "},
    {0, "Unknown 029         "},
    {0, "Unknown 030         "},
    {0, "Unknown 031         "},
    {2, "Sight               "},
    {6, "Movement type       "},
    {2, "Unknown 034         "},
    {2, "Speed               "},
    {2, "Unknown 036         "},
    {2, "Unit gfxID          "},
    {2, "Turret gfxID        "},
    {2, "Unknown 039         "},
    {2, "Unknown 040         "},
    {2, "Unknown 041         "},
    {2, "Weapon rate of fire "},
    {2, "Weapon range        "},
    {2, "Weapon damage       "},
    {2, "Unknown 045         "},
    {7, "Weapon type         "},
    {2, "Unknown 047         "},
    {-1, ""},
    {-1, ""},
    {-1, ""},
};

// The index of the last name before the first empty one (-1 for none).
constexpr int32_t LastNamed(const char (&names)[SectionSlots][LongTextMax + 1]) {
  int32_t last = -1;
  while (last + 1 < SectionSlots && names[last + 1][0] != '\0') ++last;
  return last;
}
// The index of the last option entry before the first empty one (-1 for none).
constexpr int32_t LastOption(const OptionEntry (&options)[OptionSlots]) {
  int32_t last = -1;
  while (last + 1 < OptionSlots && options[last + 1].Type != -1) ++last;
  return last;
}

constexpr int32_t UnitMax = LastNamed(UnitNames);
constexpr int32_t StructureMax = LastNamed(StructureNames);
constexpr int32_t UnitOptionMax = LastOption(UnitOptions);

constexpr int32_t UnitTableBase = 195760;
// A reference stores the file offset of its text plus this value (most significant first).
extern const unsigned char RefBase[RefWidth];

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

// One built-in table as the editor lists it and the command line reads it: its name, its
// records' names and the last record's index, its layout and the last option's index. A table
// whose layout is not known shows the unit option names, so that the panes keep their shape,
// but no byte of the file is shown or written for it.
struct GameTable {
  char Name[ListTextMax + 1];
  const char (*Records)[LongTextMax + 1];
  int32_t RecordMax;
  TableLayout Layout;
  int32_t OptionMax;
};

inline constexpr GameTable GameTables[] = {
    {"Units       ", UnitNames, UnitMax, UnitLayout, UnitOptionMax},
    {"Structures  ",
     StructureNames,
     StructureMax,
     {UnitOptions, UnitTableBase, false},
     UnitOptionMax},
};
constexpr int32_t TableMax = static_cast<int32_t>(sizeof GameTables / sizeof GameTables[0]) - 1;
