// The console's ordinary line input, as a DOS program's line read works:
// typed characters echo at the cursor (over whatever is there), Backspace
// takes the last character back and blanks its cell, Enter ends the line
// and moves the cursor to the start of the next row. At most 127 characters
// are taken (the DOS line buffer); further ones only sound the bell.
// Ctrl-C ends the program as at every key read (Console::ReadKeyCode).
// Characters of code page 437 typed as UTF-8 (é, ñ, ü, ½) are taken; an
// Alt-letter key arrives with the same code as one of them and is taken as
// that character.
#pragma once

#include <string>

#include "console/console.h"

namespace tools {

inline constexpr std::size_t kMaxLineInput = 127;

std::string ReadConsoleLine(console::Console& console);

}  // namespace tools
