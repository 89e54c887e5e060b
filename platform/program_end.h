// Ending the program from anywhere.
//
// Several operations end the program from deep inside a call chain (Ctrl-C at
// a key read, a fatal error of the keyed-file engine, a failed start-up
// check). They throw ProgramEnd; each program's main catches it, lets the
// destructors restore the terminal and returns the code. Tests catch it too.
#pragma once

#include <string>
#include <utility>

namespace platform {

struct ProgramEnd {
  int exitCode = 0;
  // For a failure: one line for standard error once the terminal is given
  // back, naming the file and the cause ("" when there is nothing to say).
  std::string reason;
};

[[noreturn]] inline void EndProgram(int exitCode = 0) { throw ProgramEnd{exitCode, {}}; }
[[noreturn]] inline void EndProgram(int exitCode, std::string reason) {
  throw ProgramEnd{exitCode, std::move(reason)};
}

}  // namespace platform
