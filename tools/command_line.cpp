/*
 * Turns a tool's arguments into option handler calls and positional arguments, and converts text
 * between UTF-8 and stored code page 437. ReadCommandLine works from left to right and acts on
 * each argument at once, so handlers called before a bad argument have already taken effect.
 * Problems it finds end in UsageError, whose 2 becomes the exit code; an empty result lets the
 * tool go on.
 */
#include "tools/command_line.h"

#include <iostream>

#include "platform/cp437.h"
#include "tools/program_info.h"

namespace tools {

std::optional<int> ReadCommandLine(int argc, char** argv, const std::string& program, const std::string& help,
                                   const std::vector<OptionSpec>& options, std::vector<std::string>* positional,
                                   std::vector<std::string>* afterDashes, bool* dashesSeen) {
  if (dashesSeen != nullptr) *dashesSeen = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    switch (InfoRequestOf(arg)) {
      case InfoRequest::kHelp: PrintHelp(help); return 0;
      case InfoRequest::kVersion: PrintVersion(program); return 0;
      case InfoRequest::kNone: break;
    }
    const OptionSpec* option = nullptr;
    for (const OptionSpec& candidate : options) {
      // There is no break, so if two options share a name the later one wins.
      if (candidate.name == arg) option = &candidate;
    }
    if (option != nullptr) {
      std::string value;
      if (option->takesValue) {
        if (i + 1 >= argc) return UsageError(program, arg + " needs a value");
        // Stepping i takes the next argument whatever it looks like, so even "--help" or "--" can
        // be a value.
        value = argv[++i];
      }
      const std::string problem = option->handle(value);
      if (!problem.empty()) return UsageError(program, problem);
    } else if (arg == "--") {
      if (dashesSeen != nullptr) *dashesSeen = true;
      std::vector<std::string>* rest = afterDashes != nullptr ? afterDashes : positional;
      // Moves the outer loop's own i, so reading ends here and later arguments are not checked for
      // options.
      for (++i; i < argc; ++i) rest->emplace_back(argv[i]);
    } else if (arg.size() > 1 && arg[0] == '-') {
      return UsageError(program, "unknown option " + arg);
    } else {
      positional->push_back(arg);
    }
  }
  return std::nullopt;
}

// Writes *problem only on failure. Malformed bytes get no code page clause, since they stand for
// no character that could be lacking.
bool StoredTextFromUtf8(const std::string& utf8, const std::string& what, std::string* cp437, std::string* problem) {
  const auto refusal = platform::Utf8ToCp437(utf8, *cp437);
  if (!refusal) return true;
  *problem = what + " holds " + platform::DescribeUtf8Refusal(utf8, *refusal) +
             (refusal->malformed ? "" : ", which the PC character set (code page 437) lacks");
  return false;
}

int FailureExitCode(int endCode) { return endCode != 0 ? endCode : 1; }

std::string Utf8FromStored(const std::string& cp437) { return platform::Cp437ToUtf8(cp437); }

int UsageError(const std::string& program, const std::string& problem) {
  std::cerr << program << ": " << problem << "\n" << "Try '" << program << " --help'.\n";
  return 2;
}

}  // namespace tools
