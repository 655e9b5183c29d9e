// Byte form and decoded text of the current value of an option.

#include "velloran/option_values.hpp"

#include <cstdint>

#include "velloran/addressing.hpp"
#include "velloran/game_file.hpp"
#include "velloran/state.hpp"
#include "velloran/tables.hpp"
#include "velloran/text.hpp"

bool ValueColumnShowsValues = false;

namespace {

// Writes the decimal text of n into text, which has room for 12 characters.
void DecimalText(int32_t n, char* text) {
  char digits[12];
  int count = 0;
  int64_t rest = n < 0 ? -static_cast<int64_t>(n) : n;
  do {
    digits[count++] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest != 0);
  int length = 0;
  if (n < 0) text[length++] = '-';
  while (count > 0) text[length++] = digits[--count];
  text[length] = '\0';
}

}  // namespace

bool OptionRange(DataType type, int32_t* min, int32_t* max) {
  if (type < 0 || type >= DataTypeCount || DataTypes[type].IsReference) return false;
  *min = DataTypes[type].Min;
  *max = DataTypes[type].Max;
  return true;
}

int32_t DecodeOptionBytes(DataType type, const unsigned char* bytes) {
  switch (type) {
    case 0:
    case 4:
      return bytes[0];
    case 1:
      return static_cast<int8_t>(bytes[0]);
    case 8:
    case 9:
      return bytes[0] | bytes[1] << 8;
    default:
      return static_cast<int16_t>(static_cast<uint16_t>(bytes[0] | bytes[1] << 8));
  }
}

void EncodeOptionValue(DataType type, int32_t value, unsigned char* bytes) {
  auto bits = static_cast<uint32_t>(value);
  for (int32_t j = 0; j < DataTypeSize(type); ++j)
    bytes[j] = static_cast<unsigned char>(bits >> (8 * j));
}

void CurrentValueText(int32_t record, int32_t k, char* text) {
  DataType type = OptionList[k].Type;
  int32_t width = DataTypeSize(type);
  if (!TableHasLayout || (width != 1 && width != 2)) {
    OptionValueText(record, k, text);
    return;
  }
  int32_t offset = OptionFileOffset(record, k);
  unsigned char bytes[2] = {0, 0};
  for (int32_t j = 0; j < width; ++j) bytes[j] = ReadByte(offset + j);
  char decimal[12];
  DecimalText(DecodeOptionBytes(type, bytes), decimal);
  CopyText(text, ValueTextMax, decimal);
}
