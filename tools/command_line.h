// The command line of a tool, read the same way by each: --help and
// --version, named options with or without a value, "--" before arguments
// that begin with '-', and the positional arguments.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tools {

// What an option does with its value ("" for an option without one). A
// non-empty result is the problem that ends the program with a usage error.
using OptionHandler = std::function<std::string(const std::string& value)>;

struct OptionSpec {
  std::string name;  // "--shell"
  bool takesValue = false;
  OptionHandler handle;
};

// Reads argv[1..]: "--help" / "--version" (and -h / -V) print their text and
// end with 0; an option of `options` calls its handler, with the next
// argument as the value where it takes one; "--" makes every later argument
// positional; any other argument that begins with '-' (but "-" alone) is an
// unknown option. Returns the exit code to end with (2 for a usage error,
// reported by UsageError), or nothing to go on with `positional`.
std::optional<int> ReadCommandLine(int argc, char** argv, const std::string& program, const std::string& help,
                                   const std::vector<OptionSpec>& options, std::vector<std::string>* positional);

// "<program>: <problem>" and "Try '<program> --help'." on standard error;
// returns 2, the exit code of a usage error.
int UsageError(const std::string& program, const std::string& problem);

}  // namespace tools
