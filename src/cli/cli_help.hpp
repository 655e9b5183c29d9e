// The texts of --help and --version.
#pragma once

const char* HelpText();
// The version, then each component built into the program with its version and licence.
const char* VersionText();
