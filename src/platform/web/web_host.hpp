// What the web platform's ports share: the end of a run, reported to the page, and the
// page's switch of the values column.
#pragma once

// Tells the page the run has ended with this status and leaves the program suspended for
// good; the page drops the instance. Nothing unwinds, so no exit reaches the page as an error.
[[noreturn]] void WebEndRun(int code);

// Whether the page wants the values column (Module.host.values).
bool WebValuesWanted();
// The routine the terminal port calls, at a key wait, after the page switched the values
// column (Module.host.redraw); it draws into the grid, which the wait then shows.
void WebSetRedrawHook(void (*hook)());
