// Frames, highlight brackets and list contents of the panes.
#pragma once

#include "velloran/game_file.hpp"

void DrawVLine(int column, int row, int count, unsigned char c);
void DrawBox(int left, int top, int width, int height, int divider, bool doubled, bool clear);
void DrawPaneFrame(int p);
void DrawCursorBrackets(int p);

void DrawTableList();
void DrawSectionList();
// These read the game file for the value column and stop at the first failure, which they
// hand back before drawing the column.
GameError DrawOptionNames();
GameError DrawOptionValues();
GameError RefreshPane(int p);
GameError ResetLowerPanes();
