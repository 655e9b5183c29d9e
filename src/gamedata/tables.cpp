// The built-in description of the game data. Every name is padded with blanks to the length
// of its list, so that a newly drawn name always covers the one before it.

#include "velloran/tables.hpp"

#include <cstdint>

// Holds the constant names, data types and option layout that the table model looks up by index.
// An option entry's type number selects a row of DataTypes, and that row's width decides where the
// following options lie in a record. So the order of the option entries and their types is part of
// the file format, while the names are only for display. RefBase serves the separate step from a
// stored reference to a file offset.
const char TableNames[2][ListTextMax + 1] = {"Units       ", "Structures  "};

// Indexed by record number: entries 0 to UnitMax (26) are named, and the last slot is empty. Each
// name is 12 characters long, which "Raider Trike" fills without padding.
const char UnitNames[SectionSlots][LongTextMax + 1] = {
    "Carryall    ", "'Thopter    ", "Infantry    ", "Troopers    ",
    "Soldier     ", "Trooper     ", "Saboteur    ", "Launcher    ",
    "Deviator    ", "Tank        ", "Siege Tank  ", "Devastator  ",
    "Sonic Tank  ", "Trike       ", "Raider Trike", "Quad        ",
    "Harvester   ", "MCV         ", "Death Hand  ", "Rocket      ",
    "ARocket     ", "GRocket     ", "MiniRocket  ", "Bullet      ",
    "Sonic Blast ", "Sandworm    ", "Frigate     ", "",
};

// Names stand at 0 to StructureMax (18); the nine slots after them are empty. A name added here
// needs StructureMax raised with it.
const char StructureNames[SectionSlots][LongTextMax + 1] = {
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

// Types 8 and 9 are stored in two unsigned bytes but entered only from 0 to 255. A reference
// has no numeric range to enter; its stored range is that of its four bytes' 32-bit value.
const DataTypeFacts DataTypes[DataTypeCount] = {
    {"unsigned byte", 1, false, 0, 255, 0, 255, false},
    {"signed byte", 1, true, -128, 127, -128, 127, false},
    {"2-byte", 2, true, -32768, 32767, -32768, 32767, false},
    {"4-byte", 4, true, 0, 0, INT32_MIN, INT32_MAX, true},
    {"owner", 1, false, 0, 255, 0, 255, false},
    {"command", 2, true, -32768, 32767, -32768, 32767, false},
    {"movement type", 2, true, -32768, 32767, -32768, 32767, false},
    {"weapon type", 2, true, -32768, 32767, -32768, 32767, false},
    {"structure", 2, false, 0, 255, 0, 65535, false},
    {"unit", 2, false, 0, 255, 0, 65535, false},
};

// These point into DataTypes, so a name changed there changes here as well. A type added to the
// table needs its own pointer here, since an element left out of the list would be null.
const char* const TypeNames[DataTypeCount] = {
    DataTypes[0].Name, DataTypes[1].Name, DataTypes[2].Name, DataTypes[3].Name, DataTypes[4].Name,
    DataTypes[5].Name, DataTypes[6].Name, DataTypes[7].Name, DataTypes[8].Name, DataTypes[9].Name,
};

// An option's offset is the sum of the widths before it, so entries named Unknown must keep their
// place and type: hit points, at index 6, begin at 2 + 4 + 2 + 4 + 2 + 2 = 16. The 47 entries in
// use make a 90-byte record: 37 of two bytes, 8 of one and 2 of four. The empty entries spell out
// -1 because one left out would become type 0, an unsigned byte, and lengthen the record.
const OptionEntry UnitOptions[OptionSlots] = {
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

// Kept in the order RefFileOffset folds it, high byte first. A reference stored as 10 85 EC 32
// flips to 32 EC 85 10 and, less this base, designates offset 16.
const unsigned char RefBase[4] = {0x32, 0xEC, 0x85, 0x00};
