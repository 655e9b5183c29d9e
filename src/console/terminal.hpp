// The terminal driver: the one place that uses the terminal, through the platform's terminal
// port. It shows the cell grid and turns the terminal's key sequences into console key codes.
#pragma once

#include "velloran/key_codes.hpp"

// Checks the terminal and takes it (raw mode and the rest); on failure writes a one-line
// message on standard error and returns false with the terminal untouched.
bool TerminalStart();
// Hands the grid and what changed in it since the last flush to the port, which sends it in
// one write on a terminal and nothing when nothing changed.
void TerminalFlush();
// Waits for a key: a character 0 to 255, or ExtendedKey | code for a cursor or paging key;
// Esc at once when the terminal is not held (never taken, or failed).
int TerminalReadKey();
bool TerminalKeyReady();
void TerminalWaitReady();
// Final flush, then the terminal is given back as it was found.
void TerminalEnd();
// Gives the terminal back without writing the grid; callable from any failure path.
void TerminalAbort();
// The error code of the failure that made the driver give the terminal back (its output
// failed, or its input was gone without an end event) since the last start; 0 for none.
int TerminalFailure();
