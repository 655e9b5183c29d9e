// The command line's own texts.

#include "cli_text.hpp"

#include <string>
#include <string_view>

#include "velloran/cli_bounds.hpp"
#include "velloran/port/process_port.hpp"
#include "velloran/text.hpp"

void Say(const std::string& message) {
  // Only the message goes through Visible, so the newline added here stays a real line end, while
  // one inside the message is shown as \x0A.
  PortSay(("velloran: " + Visible(message) + "\n").c_str());
}

std::string ErrorText(int code) {
  char text[256];
  PortErrorText(code, text, sizeof text);
  return std::string(text) + " (error " + std::to_string(code) + ")";
}

std::string Lowered(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) c = AsciiLower(c);
  return lowered;
}
