// The whole unit table as CSV or JSON text.
#pragma once

#include <string>

enum DumpFormat { DumpCsv, DumpJson };

// Reads every option of every record from the open game file.
std::string DumpUnitTable(DumpFormat format);
