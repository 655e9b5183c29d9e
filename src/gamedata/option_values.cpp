// The value column's text when it shows the current values.

#include "velloran/option_values.hpp"

#include <cstdint>

#include "velloran/addressing.hpp"
#include "velloran/table_model.hpp"

// Produces one option's value text, rereading its record from the game file at each call.
bool ValueColumnShowsValues = false;

GameError CurrentValueText(int32_t record, int32_t k, char* text) {
  unsigned char bytes[RecordBytesMax] = {};
  TableLayout layout = WorkingLayout();
  text[0] = '\0';
  // The read is skipped where the text depends on no record bytes, as for an empty entry.
  if (ColumnNeedsRecord(layout, k, k, true)) {
    GameError error = ReadRecord(layout, record, bytes);
    if (Failed(error)) return error;
  }
  return OptionColumnText(layout, k, bytes, true, text);
}
