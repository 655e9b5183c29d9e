// Frames, highlight brackets and list contents of the panes.
#pragma once

void DrawVLine(int column, int row, int count, unsigned char c);
void DrawBox(int left, int top, int width, int height, int divider, bool doubled, bool clear);
void DrawPaneFrame(int p);
void DrawCursorBrackets(int p);

void DrawTableList();
void DrawSectionList();
void DrawOptionNames();
void DrawOptionValues();
void RefreshPane(int p);
void ResetLowerPanes();
