#include "tools/command_line.h"

#include <iostream>

#include "tools/program_info.h"

namespace tools {

std::optional<int> ReadCommandLine(int argc, char** argv, const std::string& program, const std::string& help,
                                   const std::vector<OptionSpec>& options, std::vector<std::string>* positional) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    switch (InfoRequestOf(arg)) {
      case InfoRequest::kHelp: PrintHelp(help); return 0;
      case InfoRequest::kVersion: PrintVersion(program); return 0;
      case InfoRequest::kNone: break;
    }
    const OptionSpec* option = nullptr;
    for (const OptionSpec& candidate : options) {
      if (candidate.name == arg) option = &candidate;
    }
    if (option != nullptr) {
      std::string value;
      if (option->takesValue) {
        if (i + 1 >= argc) return UsageError(program, arg + " needs a value");
        value = argv[++i];
      }
      const std::string problem = option->handle(value);
      if (!problem.empty()) return UsageError(program, problem);
    } else if (arg == "--") {
      for (++i; i < argc; ++i) positional->emplace_back(argv[i]);
    } else if (arg.size() > 1 && arg[0] == '-') {
      return UsageError(program, "unknown option " + arg);
    } else {
      positional->push_back(arg);
    }
  }
  return std::nullopt;
}

int UsageError(const std::string& program, const std::string& problem) {
  std::cerr << program << ": " << problem << "\n" << "Try '" << program << " --help'.\n";
  return 2;
}

}  // namespace tools
