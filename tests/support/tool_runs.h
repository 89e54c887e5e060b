// Running the built programs from a test and reading what they left: the
// helpers the end-to-end tests of the tools share.
#pragma once

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/pty_session.h"

namespace testsupport {

// The whole file, or "" when it cannot be read.
inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The file's size, or -1 when it is not there.
inline long FileSize(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// The exit status of a shell command line, or -1 when it did not exit.
inline int ExitStatusOf(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// `command` run in `dir` with its output in dir/out and dir/err.
inline int RunIn(const std::string& dir, const std::string& command) {
  return ExitStatusOf("cd '" + dir + "' && " + command + " >out 2>err");
}

// A built program's path, quoted for a command line.
inline std::string Tool(const std::string& name) { return "'" + BinaryPath(name) + "'"; }

}  // namespace testsupport
