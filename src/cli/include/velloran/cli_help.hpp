// The text of --help.
#pragma once

const char* HelpText();
