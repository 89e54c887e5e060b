// Writing all of a buffer to a descriptor: the terminal's frames and its
// restore bytes, the lines kept for standard error, a child's report of a
// failed exec. Only write(2), so it may run in a signal handler and in a
// child between fork and exec.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

// Writes `size` bytes, again after EINTR and after a short write; stops at
// the first other failure (nobody is left to tell).
void WriteToDescriptor(int fd, const void* data, std::size_t size);

// Each line followed by a newline, on standard error.
void PrintLinesOnStderr(const std::vector<std::string>& lines);

}  // namespace platform
