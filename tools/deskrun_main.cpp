// deskrun: the launcher that makes the shell usable. Starts deskhall with a
// hand-off buffer, runs the command the user chose with the user's shell,
// and starts deskhall again, until the user leaves with Esc.
//
//   deskrun [--shell PATH] [--pause] [--top-left] [--no-mouse] [--choice N] [--station N]
//           <UserDir> <MenuDir>
#include <iostream>
#include <string>
#include <vector>

#include "tools/command_line.h"
#include "tools/launcher.h"

namespace {

constexpr char kHelp[] =
    "Usage: deskrun [options] <UserDir> <MenuDir>\n"
    "Starts the desk (deskhall) for the user whose menu directory is MenuDir\n"
    "(its last character is the user's letter) and whose user list is in\n"
    "UserDir. A command chosen on the desk runs with $SHELL -c (/bin/sh when\n"
    "SHELL is not set) in this terminal; then the desk comes back on the same\n"
    "choice and station. Esc on the main menu ends deskrun.\n"
    "  --shell PATH   the deskhall program (default: beside deskrun, then PATH)\n"
    "  --pause        wait for a key after each command before the desk returns\n"
    "  --top-left     keep the desk in the top left corner of a larger terminal\n"
    "  --no-mouse     leave the mouse to the terminal\n"
    "  --choice N     main menu line highlighted at the first start (default 1)\n"
    "  --station N    station entry current at the first start (default 1)\n"
    "  --help         show this text\n"
    "  --version      show the version\n"
    "Prints nothing on success. Exit code 0 after Esc; deskhall's own code\n"
    "when it fails (see deskhall(1)); 1 when deskhall cannot be started or is\n"
    "killed by a signal; 2 for bad arguments.\n";

bool IsNumber(const std::string& text) {
  if (text.empty() || text.size() > 5) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// Stores the value of a numeric option; the problem when it is no number.
std::string TakeNumber(const std::string& option, const std::string& value, std::string* field) {
  if (!IsNumber(value)) return option + " needs a number";
  *field = value;
  return "";
}

int Usage(const std::string& problem) { return tools::UsageError("deskrun", problem); }

}  // namespace

int main(int argc, char** argv) {
  tools::LauncherOptions options;
  const std::vector<tools::OptionSpec> optionSpecs = {
      {"--shell", true, [&](const std::string& value) { options.shellPath = value; return std::string(); }},
      {"--choice", true, [&](const std::string& value) { return TakeNumber("--choice", value, &options.startChoice); }},
      {"--station", true,
       [&](const std::string& value) { return TakeNumber("--station", value, &options.startStation); }},
      {"--pause", false, [&](const std::string&) { options.pauseAfterCommand = true; return std::string(); }},
      {"--top-left", false,
       [&](const std::string&) { options.shellOptions.push_back("--top-left"); return std::string(); }},
      {"--no-mouse", false,
       [&](const std::string&) { options.shellOptions.push_back("--no-mouse"); return std::string(); }},
  };
  std::vector<std::string> positional;
  if (const auto end = tools::ReadCommandLine(argc, argv, "deskrun", kHelp, optionSpecs, &positional)) return *end;
  if (positional.size() != 2) return Usage("needs <UserDir> and <MenuDir>");
  options.userDir = positional[0];
  options.menuDir = positional[1];
  // The shell takes the user's letter from the last character of MenuDir.
  while (options.menuDir.size() > 1 && options.menuDir.back() == '/') options.menuDir.pop_back();
  if (options.shellPath.empty()) options.shellPath = tools::FindShell();
  if (options.shellPath.empty()) {
    std::cerr << "deskrun: deskhall not found (beside deskrun or on PATH); use --shell PATH\n";
    return 1;
  }
  std::string error;
  const int code = tools::RunLauncher(options, &error);
  if (!error.empty()) std::cerr << "deskrun: " << error << "\n";
  return code;
}
