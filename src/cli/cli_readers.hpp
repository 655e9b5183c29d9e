// The two readers of a dump, CSV and JSON, and what they share: the columns a row may have,
// the limits that keep memory a small multiple of the input, and the text of a UTF-16 input.
// Each reads its text once from start to end.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "cli_columns.hpp"
#include "velloran/cli_errors.hpp"
#include "velloran/cli_input.hpp"

// More cells or JSON values than a hundred full dumps hold, or more rows than ten: such an
// input is refused as it is read, so that memory stays a small multiple of the input (a row
// takes a few hundred bytes however short its line).
constexpr size_t CellLimit = 1000000;
constexpr size_t RowLimit = 10 * 27 * 47;

// The column a header cell or key names, compared as given (a CSV header is lowered first).
Column ColumnNamed(std::string_view name);

// Where a problem lies: "SOURCE line 3: ", or "SOURCE: " for the whole input.
std::string At(const std::string& source, const std::string& where);

void ReadCsv(std::string_view text, const std::string& source, std::vector<InputRow>* rows,
             ErrorList* errors);
void ReadJson(std::string_view text, const std::string& source, std::vector<InputRow>* rows,
              ErrorList* errors);

// Whether the text starts with a UTF-16 byte order mark, and which: 1 little-endian, 2 big.
int Utf16Mark(std::string_view text);
// Whether text without a mark looks like UTF-16 (every other byte of its start a NUL beside
// an ASCII character).
bool LooksLikeUtf16(std::string_view text);
// The UTF-8 form of UTF-16 text after its mark; false with the problem when it is no valid
// UTF-16 (an odd length, a lone surrogate).
bool Utf16ToUtf8(std::string_view text, bool littleEndian, std::string* utf8, std::string* problem);
