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
// With `afterDashes`, the arguments after "--" go there instead, and
// `*dashesSeen` (when given) tells whether a "--" came at all.
std::optional<int> ReadCommandLine(int argc, char** argv, const std::string& program, const std::string& help,
                                   const std::vector<OptionSpec>& options, std::vector<std::string>* positional,
                                   std::vector<std::string>* afterDashes = nullptr, bool* dashesSeen = nullptr);

// A UTF-8 argument or input line as code page 437 text, the character set
// of every stored file. False, with the problem ("<what> holds "€"
// (U+20AC), which the PC character set lacks"), when it has a character
// that code page 437 lacks or bytes that are not UTF-8.
bool StoredTextFromUtf8(const std::string& utf8, const std::string& what, std::string* cp437, std::string* problem);

// The exit code of a tool that the keyed-file engine's fatal error report
// (or Ctrl-C) ended: that end's code, but never 0, because the work was not
// done.
int FailureExitCode(int endCode);

// Stored (code page 437) text as UTF-8, for printing.
std::string Utf8FromStored(const std::string& cp437);

// "<program>: <problem>" and "Try '<program> --help'." on standard error;
// returns 2, the exit code of a usage error.
int UsageError(const std::string& program, const std::string& problem);

}  // namespace tools
