// The edit pane: names the highlighted option, runs the entry that fits its data type, writes
// an accepted value into the option's bytes and rebuilds the work area.

#include <cstdint>

#include "velloran/console.hpp"
#include "velloran/edit.hpp"
#include "velloran/game_file.hpp"
#include "velloran/pane_geometry.hpp"
#include "velloran/screen.hpp"
#include "velloran/shell.hpp"
#include "velloran/state.hpp"
#include "velloran/table_model.hpp"
#include "velloran/tables.hpp"
#include "velloran/text.hpp"
#include "velloran/working_table.hpp"

namespace {

int32_t HighlightedEntry(int p) {
  return PaneStates[p].Top + PaneStates[p].Cursor;
}

const OptionEntry& HighlightedOption() {
  return OptionList[HighlightedEntry(OptionPane)];
}

bool KnownType(DataType type) {
  return FactsOf(type) != nullptr;
}

// The cursor on a field of the dialog, or rowsBelow rows under it.
void MoveTo(FieldPosition field, int rowsBelow = 0) {
  PutCursor(field.Column, field.Row + rowsBelow);
}

void DrawHeader() {
  MoveTo(DialogHeaderField);
  PutText("Section   : ");
  PutText(SectionList[HighlightedEntry(SectionPane)]);
  MoveTo(DialogHeaderField, 1);
  PutText("Option    : ");
  PutText(HighlightedOption().Name);
  MoveTo(DialogHeaderField, 2);
  PutText("Data type : ");
  if (KnownType(HighlightedOption().Type)) PutText(TypeNames[HighlightedOption().Type]);
}

// Shows a message where the outcome goes, waits for a key and hands back to the option pane.
void EndWithMessage(const char* message) {
  MoveTo(OutcomeField);
  PutText(message);
  WaitKey();
  Pane = OptionPane;
}

// Writes the accepted value (EditValue, or RefBytes for a reference) into the highlighted
// option and shows the outcome in its field: only bytes inside the file (a write never grows
// it), only while the name still names the file the editor holds, all of them in one write,
// and "Saved." once they are on the disk. *saved tells whether it was; a failure of the file
// itself is handed back at once, with nothing more shown.
GameError SaveAcceptedValue(bool reference, bool* saved) {
  *saved = false;
  DataType type = HighlightedOption().Type;
  int32_t p = OptionFileOffset(HighlightedEntry(SectionPane), HighlightedEntry(OptionPane));
  int32_t width = DataTypeSize(type);
  int64_t size = 0;
  GameError error = GameFileSize(&size);
  if (Failed(error)) return error;
  MoveTo(OutcomeField);
  if (p < 0 || static_cast<int64_t>(p) + width > size) {
    PutText("Past end of file!");
    return NoGameError;
  }
  bool same = false;
  error = GameFileStillNamed(&same);
  if (Failed(error)) return error;
  if (!same) {
    PutText("File replaced!");
    return NoGameError;
  }
  unsigned char bytes[RefWidth];
  if (reference)
    FlipRefByteOrder(RefBytes, bytes);
  else
    EncodeOptionValue(type, EditValue, bytes);
  error = WriteBytes(p, bytes, width);
  if (!Failed(error)) error = SyncGameFile();
  if (Failed(error)) return error;
  PutText("Saved.");
  *saved = true;
  return NoGameError;
}

void DrawEntryField(const char* field) {
  MoveTo(EntryField);
  PutText(field);
  DrawCursorBrackets(EditPane);
  MoveTo(EntryField);
}

}  // namespace

GameError RunEditPane() {
  DrawPaneFrame(OptionPane);
  DrawPaneFrame(EditPane);
  DrawHeader();
  DataType type = HighlightedOption().Type;
  if (!KnownType(type)) {
    EndWithMessage("Unknown data type");
  } else if (!TableHasLayout) {
    EndWithMessage("Read-only table");
  } else if (IsReferenceType(type)) {
    GameError error = EditReference();
    if (Failed(error)) return error;
  } else {
    int32_t min = 0;
    int32_t max = 0;
    OptionRange(type, &min, &max);
    GameError error = EditNumber(min, max);
    if (Failed(error)) return error;
  }
  ClearWorkArea();
  for (int p = TablePane; p <= OptionPane; ++p) {
    GameError error = RefreshPane(p);
    if (Failed(error)) return error;
  }
  for (int p = 1; p <= PaneCount; ++p) DrawCursorBrackets(p);
  return NoGameError;
}

GameError EditNumber(int32_t min, int32_t max) {
  PutText(" (");
  PutNumber(min);
  PutChar(',');
  PutNumber(max);
  PutChar(')');
  DrawEntryField("__________________");
  if (!ReadNumber(min, max)) {
    MoveTo(OutcomeField);
    PutText(StatusText);
  } else {
    bool saved = false;
    GameError error = SaveAcceptedValue(false, &saved);
    if (Failed(error)) return error;
    if (saved) {
      MoveTo(SavedValueField);
      PutNumber(EditValue);
    }
  }
  WaitKey();
  Pane = OptionPane;
  return NoGameError;
}

GameError EditReference() {
  DrawEntryField("__ __ __ __");
  if (!ReadHexBytes(RefWidth)) {
    MoveTo(OutcomeField);
    PutText(StatusText);
  } else {
    bool saved = false;
    GameError error = SaveAcceptedValue(true, &saved);
    if (Failed(error)) return error;
    if (saved) {
      MoveTo(SavedValueField);
      char hex[3 * RefWidth];
      HexText(RefBytes, RefWidth, ' ', hex);
      PutText(hex);
    }
  }
  WaitKey();
  Pane = OptionPane;
  return NoGameError;
}
