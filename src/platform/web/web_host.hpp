// What the web platform's ports share: the end of a run, reported to the page.
#pragma once

// Tells the page the run has ended with this status and leaves the program suspended for
// good; the page drops the instance. Nothing unwinds, so no exit reaches the page as an error.
[[noreturn]] void WebEndRun(int code);
