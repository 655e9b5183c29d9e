// The process as a platform provides it: messages on standard error, texts of error codes,
// the end of the run.
#pragma once

// Writes a text on standard error exactly as given (a line carries its own line end); a
// failure is ignored.
void PortSay(const char* line);
// The system's text for an error code, in buffer (always terminated).
void PortErrorText(int code, char* buffer, int size);
// Ends the process at once with this exit code; no destructors or exit handlers run.
[[noreturn]] void PortExit(int code);
