// The value column when it shows values instead of widths.
#pragma once

#include <cstdint>

#include "velloran/game_file.hpp"
#include "velloran/table_model.hpp"

// When true the value column shows the current value of every 1- and 2-byte option, read from
// the game file at every draw, instead of the option's width.
extern bool ValueColumnShowsValues;

// The value column's text for option k of the given record: the decoded current value of a 1-
// or 2-byte option, otherwise what OptionValueText gives. At most ValueTextMax characters.
GameError CurrentValueText(int32_t record, int32_t k, char* text);
