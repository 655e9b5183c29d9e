// The whole unit table as CSV or JSON text.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "velloran/cli_table.hpp"

enum DumpFormat { DumpCsv, DumpJson };

// The values of a base (a game file or a dump of one) by record and option, as the dump writes
// them; empty where the base holds none (its file ends inside the value).
using BaseValues = std::vector<std::optional<std::string>>;

// The rows of the table as read (ReadUnitTable) in the format. With a base, only the rows whose
// value differs from the base's (or that it does not hold) are written, each with the base's
// value in a last column "base": a mod file that says what it changes from.
std::string DumpUnitTable(DumpFormat format, const UnitTableRows& rows,
                          const BaseValues* base = nullptr);
// A reference text's cell bytes as the dump writes them: code-page-437 glyphs in UTF-8.
std::string CellGlyphs(const std::string& cells);
