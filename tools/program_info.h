// --help and --version, which every program of ours understands.
#pragma once

#include <string>

namespace tools {

enum class InfoRequest { kNone, kHelp, kVersion };

// "--help" / "-h" and "--version" / "-V"; anything else is kNone.
InfoRequest InfoRequestOf(const std::string& argument);

// "<program> (deskhall) <version>" and a line end on standard output.
void PrintVersion(const std::string& program);
// The help text as given, on standard output.
void PrintHelp(const std::string& text);

}  // namespace tools
