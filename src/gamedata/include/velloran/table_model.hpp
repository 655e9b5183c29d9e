// The table model: a table's layout and its data types over the game file's bytes. Apart
// from the reads named below, every routine is a pure function of its arguments; the editor's
// panes and the command line both go through these.
#pragma once

#include <cstdint>

#include "velloran/game_file.hpp"
#include "velloran/tables.hpp"
#include "velloran/types.hpp"

// The largest record: every option slot as wide as the widest type, a reference.
constexpr int RecordBytesMax = OptionSlots * RefWidth;

// What the program knows of a data type; nullptr for -1 and for any type it does not know.
const DataTypeFacts* FactsOf(DataType type);
// The width in bytes of a data type; 0 where FactsOf gives nullptr.
int32_t DataTypeSize(DataType type);
bool IsReferenceType(DataType type);
// The range the edit dialog takes for a numeric data type; false for a reference or an
// unknown type.
bool OptionRange(DataType type, int32_t* min, int32_t* max);

// Where option k begins within a record: the widths of the entries before it (k is taken
// between 0 and OptionSlots).
int32_t OptionOffset(const TableLayout& layout, int32_t k);
// The record's length: all its entries, whose empty ones add nothing.
int32_t RecordSize(const TableLayout& layout);
// Where option k of a record begins in the game file; wraps modulo 2^32 like the file's own
// 32-bit offsets.
int32_t OptionFileOffset(const TableLayout& layout, int32_t record, int32_t k);
// The bytes of a record, RecordSize of them, in one positioned read.
GameError ReadRecord(const TableLayout& layout, int32_t record, unsigned char* bytes);

// The value of an option from its bytes in file order, by its type's width and signedness.
int32_t DecodeOptionBytes(DataType type, const unsigned char* bytes);
// The bytes in file order of a value: the low bytes of its two's complement form, least
// significant first, as many as the type is wide.
void EncodeOptionValue(DataType type, int32_t value, unsigned char* bytes);

// A reference is shown most significant byte first and stored least significant first; the
// one reversal turns either order into the other.
void FlipRefByteOrder(const unsigned char* from, unsigned char* to);
// The file offset a reference (most significant byte first) designates.
int32_t RefFileOffset(const unsigned char* ref);
// The text a reference (most significant byte first) shows: "<no reference>" for four zero
// bytes, "<invalid ref>" when it designates no positive offset, otherwise the bytes of the
// file from that offset up to the first 0, at most ValueTextMax of them, read in one call.
// resolves tells whether that text is not empty (bytes past the end read as 0, so it lies
// inside the file).
GameError ReadRefTextOf(const unsigned char* ref, char* text, bool* resolves);

// Whether the value column's text of any of options first to last needs the record's bytes.
bool ColumnNeedsRecord(const TableLayout& layout, int32_t first, int32_t last, bool values);
// The value column's text of option k from its record's bytes, at most ValueTextMax
// characters: "<no layout>" for a table without one; for a 1- or 2-byte option its decoded
// value when values is true, else its width; a reference's text; nothing for an empty entry.
GameError OptionColumnText(const TableLayout& layout, int32_t k, const unsigned char* record,
                           bool values, char* text);
