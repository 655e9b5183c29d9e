// Startup, main loop, refresh and key dispatch.
#pragma once

#include <cstdint>

// The main program on an already started console; returns the exit code.
int MainProgram();
// The whole run on the terminal: console checks, main program, terminal restored.
int RunVelloran();

// The message of a failed open of the game file, on its own line at the cursor.
void ShowOpenFailure(const char* name);
void InitScreen();
void RedrawScreen();

void HandleKey();
void MoveDown(int32_t n);
void MoveUp(int32_t n);
void NextPane();
void PrevPane();
