// The command line's own texts: its lines on standard error, the system's text of an error
// and the lower-case form of a name.
#pragma once

#include <string>
#include <string_view>

// One line on standard error, "velloran: " and the message in visible form.
void Say(const std::string& message);
// The system's text for an error number, with the number.
std::string ErrorText(int code);
// The text with its ASCII letters in lower case; every other byte as it is.
std::string Lowered(std::string_view text);
