// The table model's routines over layouts, data types and bytes.

#include "velloran/table_model.hpp"

#include <climits>
#include <cstdint>

#include "velloran/game_file.hpp"
#include "velloran/tables.hpp"
#include "velloran/text.hpp"

// Turns a table layout and its data types into widths, file offsets, values and value column text.
// Widths rest on FactsOf, and a type it does not know counts as 0 bytes, so empty entries vanish
// from the sums that place options and records. ReadRecord fetches a record's bytes, and
// OptionColumnText picks one option out of them, either decoding it or turning a reference into a
// file offset and reading the text there. No state is kept between calls.
const DataTypeFacts* FactsOf(DataType type) {
  return type >= 0 && type < DataTypeCount ? &DataTypes[type] : nullptr;
}

int32_t DataTypeSize(DataType type) {
  const DataTypeFacts* facts = FactsOf(type);
  return facts != nullptr ? facts->Width : 0;
}

bool IsReferenceType(DataType type) {
  const DataTypeFacts* facts = FactsOf(type);
  return facts != nullptr && facts->IsReference;
}

// On false, min and max are left untouched.
bool OptionRange(DataType type, int32_t* min, int32_t* max) {
  const DataTypeFacts* facts = FactsOf(type);
  if (facts == nullptr || facts->IsReference) return false;
  *min = facts->Min;
  *max = facts->Max;
  return true;
}

int32_t OptionOffset(const TableLayout& layout, int32_t k) {
  // RecordSize passes OptionSlots itself; a larger k would run past the option array.
  if (k > OptionSlots) k = OptionSlots;
  int32_t sum = 0;
  for (int32_t i = 0; i < k; ++i) sum += DataTypeSize(layout.Options[i].Type);
  return sum;
}

int32_t RecordSize(const TableLayout& layout) {
  return OptionOffset(layout, OptionSlots);
}

int32_t OptionFileOffset(const TableLayout& layout, int32_t record, int32_t k) {
  // Unsigned arithmetic makes overflow wrap instead of being undefined. For the unit table, whose
  // records are 90 bytes, record 2 and option 3 give 180 + 195760 + 8 = 195948.
  uint32_t offset = static_cast<uint32_t>(record) * static_cast<uint32_t>(RecordSize(layout)) +
                    static_cast<uint32_t>(layout.Base) +
                    static_cast<uint32_t>(OptionOffset(layout, k));
  return static_cast<int32_t>(offset);
}

GameError ReadRecord(const TableLayout& layout, int32_t record, unsigned char* bytes) {
  // The buffer must hold the whole record; RecordBytesMax bytes are enough for any layout.
  return ReadBytes(OptionFileOffset(layout, record, 0), bytes, RecordSize(layout));
}

int32_t DecodeOptionBytes(DataType type, const unsigned char* bytes) {
  const DataTypeFacts* facts = FactsOf(type);
  if (facts == nullptr) return 0;
  uint32_t bits = 0;
  for (int32_t j = facts->Width - 1; j >= 0; --j) bits = bits << 8 | bytes[j];
  // Known widths are 1, 2 or 4, so the shift stays between 0 and 24. The 2-byte type with bytes FE
  // FF gives bits 0xFFFE, and the shifts by 16 make that -2.
  int32_t unused = 32 - 8 * facts->Width;
  // Shifted up to the top and back, with the sign carried down for a signed type.
  if (facts->Signed) return static_cast<int32_t>(bits << unused) >> unused;
  return static_cast<int32_t>(bits);
}

void EncodeOptionValue(DataType type, int32_t value, unsigned char* bytes) {
  auto bits = static_cast<uint32_t>(value);
  // The range is not checked here: 70000 as a 2-byte value keeps only 70 11, which reads back as
  // 4464.
  for (int32_t j = 0; j < DataTypeSize(type); ++j)
    bytes[j] = static_cast<unsigned char>(bits >> (8 * j));
}

void FlipRefByteOrder(const unsigned char* from, unsigned char* to) {
  for (int i = 0; i < RefWidth; ++i) to[i] = from[RefWidth - 1 - i];
}

int32_t RefFileOffset(const unsigned char* ref) {
  uint32_t value = 0;
  uint32_t base = 0;
  for (int i = 0; i < RefWidth; ++i) {
    value = value << 8 | ref[i];
    base = base << 8 | RefBase[i];
  }
  // With RefBase 32 EC 85 00, the reference 32 EC 85 10 gives 16 and 32 EC 84 FF gives -1.
  return static_cast<int32_t>(value - base);  // wraps modulo 2^32 by design
}

GameError ReadRefTextOf(const unsigned char* ref, char* text, bool* resolves) {
  text[0] = '\0';
  *resolves = false;
  bool none = true;
  for (int i = 0; i < RefWidth; ++i) none = none && ref[i] == 0;
  // Tested before the subtraction, which would turn four zero bytes into a negative offset and so
  // an invalid reference.
  if (none) {
    CopyText(text, ValueTextMax, "<no reference>");
    return NoGameError;
  }
  int32_t at = RefFileOffset(ref);
  if (at <= 0) {
    CopyText(text, ValueTextMax, "<invalid ref>");
    return NoGameError;
  }
  // No read position beyond the largest file position.
  int count = at > INT32_MAX - (ValueTextMax - 1) ? INT32_MAX - at + 1 : ValueTextMax;
  unsigned char bytes[ValueTextMax];
  GameError error = ReadBytes(at, bytes, count);
  // The text is still empty and resolves still false here.
  if (Failed(error)) return error;
  int length = 0;
  // Without a 0 byte the loop stops at count, so text needs room for ValueTextMax characters and
  // the terminator.
  while (length < count && bytes[length] != 0) {
    text[length] = static_cast<char>(bytes[length]);
    ++length;
  }
  text[length] = '\0';
  *resolves = length > 0;
  return NoGameError;
}

bool ColumnNeedsRecord(const TableLayout& layout, int32_t first, int32_t last, bool values) {
  if (!layout.Known) return false;
  for (int32_t k = first; k <= last && k < OptionSlots; ++k) {
    DataType type = layout.Options[k].Type;
    // Widths come from the layout alone, so without values only a reference calls for a read.
    if (IsReferenceType(type) || (values && DataTypeSize(type) > 0)) return true;
  }
  return false;
}

GameError OptionColumnText(const TableLayout& layout, int32_t k, const unsigned char* record,
                           bool values, char* text) {
  text[0] = '\0';
  DataType type = layout.Options[k].Type;
  if (type != -1 && !layout.Known) {
    CopyText(text, ValueTextMax, "<no layout>");
    return NoGameError;
  }
  const unsigned char* bytes = record + OptionOffset(layout, k);
  if (IsReferenceType(type)) {
    unsigned char ref[RefWidth];
    FlipRefByteOrder(bytes, ref);
    bool resolves = false;
    return ReadRefTextOf(ref, text, &resolves);
  }
  int32_t width = DataTypeSize(type);
  if (width == 0) return NoGameError;
  if (values) {
    DecimalText(DecodeOptionBytes(type, bytes), text);
  } else {
    DecimalText(width, text);
  }
  return NoGameError;
}
