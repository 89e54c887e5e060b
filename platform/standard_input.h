// Standard input for programs that can also be driven by a script: whether
// it is a terminal, and reading it line by line.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

bool StandardInputIsTerminal();

// The longest line that is read. The lines a script gives (a user's name, a
// line of a message) are a few dozen characters; an input that never ends
// a line (/dev/zero, a runaway producer) is refused there instead of being
// kept in memory for good.
inline constexpr std::size_t kMaxInputLineBytes = 4096;

enum class InputLine {
  kLine,     // a line, without its line end ("\n", also "\r\n")
  kEnd,      // the end of input, nothing read
  kTooLong,  // more than kMaxInputLineBytes before a line end: refused
};

// Reads one line of at most kMaxInputLineBytes bytes.
InputLine ReadStandardInputLine(std::string* line);

}  // namespace platform
