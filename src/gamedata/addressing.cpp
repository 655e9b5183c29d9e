// Record addressing and the texts of the value column, computed afresh at every call from the
// working lists, the record asked for and the game file.

#include "velloran/addressing.hpp"

#include <cstdint>

#include "velloran/game_file.hpp"
#include "velloran/state.hpp"
#include "velloran/tables.hpp"
#include "velloran/text.hpp"

int32_t DataTypeSize(DataType type) {
  return type >= 0 && type < DataTypeCount ? DataTypes[type].Width : 0;
}

int32_t OptionsSize(int32_t n) {
  if (n > OptionSlots) n = OptionSlots;
  int32_t sum = 0;
  for (int32_t i = 0; i < n; ++i) sum += DataTypeSize(OptionList[i].Type);
  return sum;
}

int32_t OptionFileOffset(int32_t record, int32_t k) {
  // The record's length: the whole working list, whose empty entries add nothing.
  int32_t recordSize = OptionsSize(OptionSlots);
  uint32_t offset = static_cast<uint32_t>(record) * static_cast<uint32_t>(recordSize) +
                    static_cast<uint32_t>(TableBase) + static_cast<uint32_t>(OptionsSize(k));
  return static_cast<int32_t>(offset);
}

int32_t RefToFileOffset() {
  uint32_t value = 0;
  uint32_t base = 0;
  for (int i = 0; i < 4; ++i) {
    value = value << 8 | RefBytes[i];
    base = base << 8 | RefBase[i];
  }
  return static_cast<int32_t>(value - base);  // wraps modulo 2^32 by design
}

void ReadRefText(int32_t record, int32_t k, char* text) {
  ReadRefBytes(OptionFileOffset(record, k));
  int32_t off = RefToFileOffset();
  text[0] = '\0';
  if ((RefBytes[0] | RefBytes[1] | RefBytes[2] | RefBytes[3]) == 0) {
    CopyText(text, ValueTextMax, "<no reference>");
    return;
  }
  if (off <= 0) {
    CopyText(text, ValueTextMax, "<invalid ref>");
    return;
  }
  for (int32_t i = 0; i < ValueTextMax; ++i) {
    if (off > INT32_MAX - i) break;  // no read position beyond the largest file position
    unsigned char b = ReadByte(off + i);
    if (b == 0) break;
    AppendChar(text, ValueTextMax, static_cast<char>(b));
  }
}

void OptionValueText(int32_t record, int32_t k, char* text) {
  text[0] = '\0';
  DataType type = OptionList[k].Type;
  if (type != -1 && !TableHasLayout) {
    CopyText(text, ValueTextMax, "<no layout>");
    return;
  }
  switch (DataTypeSize(type)) {
    case 1:
      CopyText(text, ValueTextMax, "1");
      break;
    case 2:
      CopyText(text, ValueTextMax, "2");
      break;
    case 4:
      ReadRefText(record, k, text);
      break;
    default:
      break;
  }
}
