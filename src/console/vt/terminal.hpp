// The terminal driver: the one place that owns the tty. It shows the cell grid and turns the
// terminal's key sequences into console key codes.
#pragma once

// Marks a key that the console hands out as character 0 followed by the low byte.
constexpr int ExtendedKey = 0x100;
// The cursor and paging keys as the driver hands them to the console.
constexpr int KeyUp = ExtendedKey | 72;
constexpr int KeyDown = ExtendedKey | 80;
constexpr int KeyLeft = ExtendedKey | 75;
constexpr int KeyRight = ExtendedKey | 77;
constexpr int KeyPgUp = ExtendedKey | 73;
constexpr int KeyPgDn = ExtendedKey | 81;
constexpr int KeyHome = ExtendedKey | 71;
constexpr int KeyEnd = ExtendedKey | 79;

// Checks the terminal and takes it (raw mode and the rest); on failure writes a one-line
// message on standard error and returns false with the terminal untouched.
bool TerminalStart();
// Sends what changed in the grid since the last flush, in one write.
void TerminalFlush();
// Waits for a key: a character 0 to 255, or ExtendedKey | code for a cursor or paging key.
int TerminalReadKey();
bool TerminalKeyReady();
void TerminalWaitReady();
// Final flush, then the terminal is given back as it was found.
void TerminalEnd();
// Gives the terminal back without writing the grid; callable from any failure path.
void TerminalAbort();
