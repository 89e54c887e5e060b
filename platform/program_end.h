// Ending the program from anywhere.
//
// Several operations end the program from deep inside a call chain (Ctrl-C at
// a key read, a fatal error of the keyed-file engine, a failed start-up
// check). They throw ProgramEnd; each program's main catches it, lets the
// destructors restore the terminal and returns the code. Tests catch it too.
#pragma once

namespace platform {

struct ProgramEnd {
  int exitCode = 0;
};

[[noreturn]] inline void EndProgram(int exitCode = 0) { throw ProgramEnd{exitCode}; }

}  // namespace platform
