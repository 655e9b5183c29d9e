// The end of the editor's run after a failure on the game file or the terminal.
#pragma once

// Ends the program at once: the terminal is given back (if the console still holds it),
// "Runtime error N" is reported and N becomes the exit code.
[[noreturn]] void RuntimeError(int code);
