// The in-memory screen shared by the console routines and the terminal driver.
#pragma once

#include "velloran/port/cell_grid.hpp"

extern CellGrid Screen;
