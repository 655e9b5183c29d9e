// The process as a platform provides it: its arguments, standard input, messages on standard
// error, texts of error codes, the end of the run.
#pragma once

// Replaces argc and argv by the program's arguments in UTF-8, the encoding every text of the
// program is in: on Windows made from the wide command line (the narrow one is in the ANSI
// code page and loses what that cannot show); argv itself elsewhere. The texts last until the
// end of the run.
void PortArguments(int* argc, char*** argv);
// Reads up to capacity bytes of standard input exactly as given, with no translation of line
// ends; *got is 0 at the end of the input. Returns 0 or an error code.
int PortReadInput(char* bytes, int capacity, int* got);

// Writes a text on standard error exactly as given (a line carries its own line end); a
// failure is ignored.
void PortSay(const char* line);
// Writes bytes on standard output exactly as given, with no translation of line ends. Returns 0
// or an error code.
int PortWriteOutput(const char* bytes, int count);
// Writes as PortWriteOutput does, but a reader that is gone is returned as an error like any
// other instead of ending the run: for a report after a change, which must still be followed
// by a message when it cannot be written.
int PortWriteReport(const char* bytes, int count);
// The system's text for an error code, in buffer (always terminated).
void PortErrorText(int code, char* buffer, int size);
// Holds the events that end the process (interrupt, terminate, hang-up and quit on POSIX; the
// console's control events on Windows): one that comes while they are held waits, so that a
// change of the game file is never cut short. The hold also covers the events' default action.
void PortHoldEndEvents();
// The event that came while they were held, as its signal number (Windows: its control event
// plus one), or 0 when none came.
int PortHeldEndEvent();
// A text for a held event, for the message that tells the user it came ("signal 15
// (Terminated)", "Ctrl+C").
void PortEndEventName(int event, char* buffer, int size);
// Ends the hold; an event that came during it now ends the process as it would have.
void PortReleaseEndEvents();

// Ends the process at once with this exit code; no destructors or exit handlers run.
[[noreturn]] void PortExit(int code);
