// The whole unit table as CSV or JSON text.
#pragma once

#include <string>

enum DumpFormat { DumpCsv, DumpJson };

// The dump's columns (CSV) and keys (JSON), in order.
constexpr int DumpColumnCount = 9;
extern const char* const DumpColumns[DumpColumnCount];

// Reads every option of every record from the open game file; resolvedNames counts the
// records whose name reference resolves (see ResolvedNameReferences).
std::string DumpUnitTable(DumpFormat format, int* resolvedNames);
