// Input from outside, bounded in size, and shown back only in visible form.
#pragma once

#include <string>
#include <string_view>

// The largest input --apply and --changed-from read: over a hundred times a full dump.
constexpr size_t InputLimit = 16 * 1024 * 1024;

// The text with every byte that a terminal could take for a control shown as \xNN: the C0
// controls, DEL, the C1 controls in UTF-8 and every byte that is no part of valid UTF-8.
std::string Visible(std::string_view text);

enum SourceRead { SourceReadDone, SourceCannotRead, SourceTooLarge };
// The whole text of an input: a file, or standard input for "-", bytes unchanged. Reading
// stops as soon as the input is larger than InputLimit. The name is UTF-8, as the command
// line is. When it cannot be read, *error holds the system's error number.
SourceRead ReadSource(const std::string& source, std::string* text, int* error);
