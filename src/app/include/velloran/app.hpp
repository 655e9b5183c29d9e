// Startup, main loop, refresh and key dispatch.
#pragma once

#include <cstdint>

#include "velloran/game_file.hpp"

// The main program on an already started console, on the named game file; returns the exit
// code.
int MainProgram(const char* gameFile = "DUNE2.EXE");
// The whole run on the terminal: console checks, main program, terminal restored.
int RunVelloran(const char* gameFile = "DUNE2.EXE");

// The message of a failed open of the game file, on its own line at the cursor.
void ShowOpenFailure(const char* name);
// Ends the run after a failure of the game file: the terminal is given back and
// "Runtime error N" is reported with N as the exit code. Does nothing when error is none;
// after a failure of the terminal, N is the terminal's.
void HaltOnGameError(GameError error);
// Ends the run in the same way after a failure of the terminal, which the console gave back
// and recorded (ConsoleFailure); does nothing while the terminal works.
void HaltOnTerminalFailure();

// These hand back a failure of the game file at once; the main program ends the run with it.
GameError InitScreen();
GameError RedrawScreen();

GameError HandleKey();
GameError MoveDown(int32_t n);
GameError MoveUp(int32_t n);
GameError NextPane();
GameError PrevPane();
