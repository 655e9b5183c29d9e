// The edit pane: names the highlighted option, runs the entry that fits its data type, writes
// an accepted value into the option's bytes and rebuilds the work area.

#include <cstdint>

#include "velloran/addressing.hpp"
#include "velloran/console.hpp"
#include "velloran/edit.hpp"
#include "velloran/game_file.hpp"
#include "velloran/pane_geometry.hpp"
#include "velloran/screen.hpp"
#include "velloran/shell.hpp"
#include "velloran/state.hpp"
#include "velloran/tables.hpp"

namespace {

int32_t HighlightedEntry(int p) {
  return PaneStates[p].Top + PaneStates[p].Cursor;
}

const OptionEntry& HighlightedOption() {
  return OptionList[HighlightedEntry(OptionPane)];
}

bool KnownType(DataType type) {
  return type >= 0 && type < DataTypeCount;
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

// The bytes of an option must lie inside the file: a write never grows it.
bool FitsInFile(int32_t offset, int32_t width) {
  return offset >= 0 && static_cast<int64_t>(offset) + width <= GameFileSize();
}

// A number goes to the file as the low bytes of EditValue's two's complement form, least
// significant first, in one write.
void WriteNumber(int32_t offset, int32_t width) {
  auto bits = static_cast<uint32_t>(EditValue);
  unsigned char bytes[4];
  for (int32_t j = 0; j < width; ++j) bytes[j] = static_cast<unsigned char>(bits >> (8 * j));
  WriteBytes(offset, bytes, width);
}

// Writes the accepted value (EditValue, or RefBytes for a reference) into the highlighted
// option and shows the outcome in its field: only bytes inside the file, only while the name
// still names the file the editor holds, all of them in one write, and "Saved." once they are
// on the disk. True when saved.
bool SaveAcceptedValue(bool reference) {
  int32_t p = OptionFileOffset(HighlightedEntry(SectionPane), HighlightedEntry(OptionPane));
  int32_t width = DataTypeSize(HighlightedOption().Type);
  MoveTo(OutcomeField);
  if (!FitsInFile(p, width)) {
    PutText("Past end of file!");
    return false;
  }
  if (!GameFileStillNamed()) {
    PutText("File replaced!");
    return false;
  }
  if (reference)
    WriteRefBytes(p);
  else
    WriteNumber(p, width);
  SyncGameFile();
  PutText("Saved.");
  return true;
}

void DrawEntryField(const char* field) {
  MoveTo(EntryField);
  PutText(field);
  DrawCursorBrackets(EditPane);
  MoveTo(EntryField);
}

}  // namespace

void RunEditPane() {
  DrawPaneFrame(OptionPane);
  DrawPaneFrame(EditPane);
  DrawHeader();
  DataType type = HighlightedOption().Type;
  if (!KnownType(type)) {
    EndWithMessage("Unknown data type");
  } else if (!TableHasLayout) {
    EndWithMessage("Read-only table");
  } else if (DataTypes[type].IsReference) {
    EditReference();
  } else {
    EditNumber(DataTypes[type].Min, DataTypes[type].Max);
  }
  ClearWorkArea();
  RefreshPane(TablePane);
  RefreshPane(SectionPane);
  RefreshPane(OptionPane);
  for (int p = 1; p <= PaneCount; ++p) DrawCursorBrackets(p);
}

void EditNumber(int32_t min, int32_t max) {
  PutText(" (");
  PutNumber(min);
  PutChar(',');
  PutNumber(max);
  PutChar(')');
  DrawEntryField("__________________");
  if (!ReadNumber(min, max)) {
    MoveTo(OutcomeField);
    PutText(StatusText);
  } else if (SaveAcceptedValue(false)) {
    MoveTo(SavedValueField);
    PutNumber(EditValue);
  }
  WaitKey();
  Pane = OptionPane;
}

void EditReference() {
  DrawEntryField("__ __ __ __");
  if (!ReadHexBytes(4)) {
    MoveTo(OutcomeField);
    PutText(StatusText);
  } else if (SaveAcceptedValue(true)) {
    MoveTo(SavedValueField);
    for (int i = 0; i < 4; ++i) {
      char hex[3];
      ByteToHex(RefBytes[i], hex);
      if (i > 0) PutChar(' ');
      PutText(hex);
    }
  }
  WaitKey();
  Pane = OptionPane;
}
