// The program that the sessions of the wine tests start: the script that starts velloran.exe
// under wine. No shim is preloaded into wine.
#include "pty_session.hpp"

namespace {

[[maybe_unused]] const bool Named = (NameSessionProgram(VELLORAN_BINARY, ""), true);

}  // namespace
