// The named input of --apply, read whole. A program build provides it: from the file system
// (cli_source.cpp), or from the texts a web page hands over.
#pragma once

#include <string>

// The whole text of the named input, bytes unchanged, reading no further than InputLimit
// bytes past which *tooLarge is set. False when it cannot be opened or read (a folder, an
// unreadable file). The name is UTF-8, as the command line is.
bool ReadSourceFile(const std::string& name, std::string* text, bool* tooLarge, int* error);
