// The editor's routines over the table model, computed afresh at every call from the working
// lists, the record asked for and the game file.

#include "velloran/addressing.hpp"

#include <cstdint>

#include "velloran/game_file.hpp"
#include "velloran/state.hpp"
#include "velloran/table_model.hpp"

// Hands the editor's working globals to the table model as one TableLayout, built anew for each
// call that needs it. The offset routines return the model's result directly. The text routines
// empty their output before reading the file, so a failed read leaves an empty string beside the
// error.
TableLayout WorkingLayout() {
  return TableLayout{OptionList, TableBase, TableHasLayout};
}

int32_t OptionsSize(int32_t n) {
  return n > 0 ? OptionOffset(WorkingLayout(), n) : 0;
}

int32_t OptionFileOffset(int32_t record, int32_t k) {
  return OptionFileOffset(WorkingLayout(), record, k);
}

int32_t RefToFileOffset() {
  return RefFileOffset(RefBytes);
}

GameError ReadRefText(int32_t record, int32_t k, char* text) {
  unsigned char stored[4];
  text[0] = '\0';
  // Bytes past the end of the file arrive as zeros with no error, so stored is filled either way.
  GameError error = ReadBytes(OptionFileOffset(record, k), stored, 4);
  if (Failed(error)) return error;
  unsigned char ref[4];
  FlipRefByteOrder(stored, ref);
  bool resolves = false;
  return ReadRefTextOf(ref, text, &resolves);
}

GameError OptionValueText(int32_t record, int32_t k, char* text) {
  // Zeroed because the record is read only if column k needs it; otherwise OptionColumnText
  // receives these zeros.
  unsigned char bytes[RecordBytesMax] = {};
  TableLayout layout = WorkingLayout();
  text[0] = '\0';
  if (ColumnNeedsRecord(layout, k, k, false)) {
    GameError error = ReadRecord(layout, record, bytes);
    if (Failed(error)) return error;
  }
  return OptionColumnText(layout, k, bytes, false, text);
}
