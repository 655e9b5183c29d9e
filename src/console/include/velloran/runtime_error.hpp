// The end of the run after a failure on the game file or the console.
#pragma once

// Ends the program at once: the terminal is restored, "Runtime error N" is reported and N
// becomes the exit code.
[[noreturn]] void RuntimeError(int code);
