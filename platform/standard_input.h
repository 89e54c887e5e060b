// Standard input for programs that can also be driven by a script: whether
// it is a terminal, and reading it line by line.
#pragma once

#include <string>

namespace platform {

bool StandardInputIsTerminal();

// Reads one line without its line end ("\n", also "\r\n"). False at the end
// of input when nothing was read.
bool ReadStandardInputLine(std::string* line);

}  // namespace platform
