// The data types' facts and the reference base of the built-in tables (the tables' names
// and layouts are in velloran/tables.hpp, where their counts are taken from them).

#include "velloran/tables.hpp"

#include <cstdint>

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

const unsigned char RefBase[RefWidth] = {0x32, 0xEC, 0x85, 0x00};
