// Running a helper program that is given its input on a pipe and whose
// output is kept for the caller, not shown: how the desk and msgpost hand
// a message to the drop program of a private network.
//
// The program starts with an empty environment and only the three standard
// descriptors (its input, and one pipe for its output and its errors), so
// that nothing of the caller reaches a program that runs with a privilege.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct PipedRun {
  bool started = false;    // false: the program could not be run, see `output`
  bool signalled = false;  // ended by a signal
  int exitCode = 0;        // when it exited
  std::string output;      // what it wrote (at most 64 KiB)
};

// Runs argv[0] (a path, no PATH search) with the arguments and `input` on
// its standard input, and waits for it.
PipedRun RunWithInput(const std::vector<std::string>& argv, const std::string& input);

}  // namespace platform
