// newsprep: creates a news (station) file.
//
//   newsprep <news file name>
//
// With any other number of arguments it writes only its syntax line and
// ends with 2, the exit code of a usage error. The
// extra flags --help and --version count only as the one and only argument;
// a station file of that name can still be made as ./--help.
#include <iostream>
#include <string>

#include "console/console.h"
#include "console/error_box.h"
#include "keyfiles/engine.h"
#include "platform/program_end.h"
#include "platform/on_demand_terminal_platform.h"
#include "tools/command_line.h"
#include "tools/news_file_maker.h"
#include "tools/program_info.h"
#include "tools/shared_directory_check.h"

namespace {

constexpr char kHelp[] =
    "Usage: newsprep <news file name>\n"
    "Creates (or empties) a news station file: a keyed data file of 64-byte\n"
    "news records holding the header and one record that is no news item, so\n"
    "that the new station shows \"No News!\". At most 66 characters of name.\n"
    "Prints nothing on success. Exit status: 0 made, 1 the file cannot be\n"
    "made or written (the error report says why), 2 a wrong number of\n"
    "arguments or a name that is too long.\n"
    "  --help     show this text\n"
    "  --version  show the version\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2) {
    switch (tools::InfoRequestOf(argv[1])) {
      case tools::InfoRequest::kHelp: tools::PrintHelp(kHelp); return 0;
      case tools::InfoRequest::kVersion: tools::PrintVersion("newsprep"); return 0;
      case tools::InfoRequest::kNone: break;
    }
  }
  keyfiles::KeyFilesInit();
  if (argc != 2) {
    std::cout << tools::kNewsPrepSyntax << "\n";
    return 2;
  }
  const std::string name = argv[1];
  if (name.size() > tools::kMaxNewsFileName) {
    // Cutting the name would create a file under another name.
    std::cout << "News file name too long! At most " << tools::kMaxNewsFileName << " characters\n";
    return 2;
  }
  if (const auto refused = tools::RefuseUnsafeSharing("newsprep", name, false)) return *refused;
  // No screen of its own: a fatal error report shows its box on the
  // terminal and waits for a key when a user sits at one; from a script its
  // lines end up on standard error.
  platform::OnDemandTerminalPlatform reportPlatform(platform::OnDemandTerminalPlatform::UserAtTerminal());
  console::Console reportConsole(reportPlatform);
  console::ErrorBox reportBox(reportConsole);
  keyfiles::SetErrorScreen(&reportBox);
  int code = 0;
  try {
    tools::MakeNewsFile(name);
  } catch (const platform::ProgramEnd& end) {
    code = tools::FailureExitCode(end.exitCode);
  }
  keyfiles::SetErrorScreen(nullptr);
  return code;
}
