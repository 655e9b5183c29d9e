// Checks shared by the end-to-end tests: the start screen, the terminal as the program leaves
// it, and how the process ended.
#pragma once

#include <string>

#include "pty_session.hpp"

bool StartScreenShown(const Emulator& term);
// The active pane, the one with the double frame (1 to 3), or 0 when none shows.
int ActivePane(const Emulator& term);
// The row of a list pane's highlight brackets, 0 when none shows.
int HighlightRow(const Emulator& term, int pane);
// The emulator's screen as text, for failure messages.
std::string Describe(const Emulator& term);
// Starts the session and fails the test unless the start screen appears in time.
void StartAndWait(Session& session, int timeoutMs = 5000);
// termios and the descriptor's flags as found at the start, the cursor visible, no mode left set,
// no alternate screen.
void ExpectTerminalGivenBack(Session& session);
bool ExitedWith(int status, int code);
bool KilledBy(int status, int number);
