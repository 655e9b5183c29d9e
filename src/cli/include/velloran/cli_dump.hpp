// The whole unit table as CSV or JSON text.
#pragma once

#include <functional>
#include <string>

struct UnitRow;

enum DumpFormat { DumpCsv, DumpJson };

// The dump's columns (CSV) and keys (JSON), in order.
constexpr int DumpColumnCount = 9;
extern const char* const DumpColumns[DumpColumnCount];

// Reads every option of every record from the open game file; resolvedNames counts the
// records whose name reference resolves (see ResolvedNameReferences).
// When keep is given, only the rows it keeps are written (the header always is).
std::string DumpUnitTable(DumpFormat format, int* resolvedNames,
                          const std::function<bool(const UnitRow&)>& keep = {});
// A reference text's cell bytes as the dump writes them: code-page-437 glyphs in UTF-8.
std::string CellGlyphs(const std::string& cells);
