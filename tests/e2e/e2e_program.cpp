// The program that the sessions of the end-to-end tests start: this build's velloran, with the
// shim that counts its writes and makes chosen calls fail.
#include "pty_session.hpp"

namespace {

[[maybe_unused]] const bool Named = (NameSessionProgram(VELLORAN_BINARY, VELLORAN_SHIM), true);

}  // namespace
