// The report of a run-time error on standard error.
#pragma once

// Says "Runtime error N: <the system's text for N>" on standard error; ends nothing.
void SayRuntimeError(int code);
