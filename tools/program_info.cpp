/*
 * Recognises the two information requests and prints their answers; arguments are compared whole
 * and in exact case, so "--Help" is an ordinary argument to InfoRequestOf.
 */
#include "tools/program_info.h"

#include <iostream>

namespace tools {

InfoRequest InfoRequestOf(const std::string& argument) {
  if (argument == "--help" || argument == "-h") return InfoRequest::kHelp;
  if (argument == "--version" || argument == "-V") return InfoRequest::kVersion;
  return InfoRequest::kNone;
}

void PrintVersion(const std::string& program) {
  std::cout << program << " (deskhall) " << DESKHALL_VERSION << "\n";
}

void PrintHelp(const std::string& text) { std::cout << text; }

}  // namespace tools
