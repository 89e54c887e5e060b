// deskcheck: checks the shared files of a network (the user list, every
// user's message store, every station a menu names) and with --repair
// rebuilds damaged ones, keeping every message and news item.
//
//   deskcheck [--repair] [USERDIR]
#include <iostream>
#include <string>
#include <vector>

#include "stores/network.h"
#include "keyfiles/engine.h"
#include "keyfiles/error_report.h"
#include "platform/open_failure.h"
#include "platform/cp437.h"
#include "stores/private_network.h"
#include "platform/directories.h"
#include "platform/private_access.h"
#include "platform/program_end.h"
#include "platform/stderr_report_screen.h"
#include "tools/command_line.h"
#include "tools/network_check.h"
#include "tools/private_network_check.h"
#include "tools/shared_directory_check.h"

namespace {

// ReadCommandLine prints this for --help. The exit statuses listed at its end are a promise to
// scripts, so they have to stay in step with the tools::kExit constants and the plain 2 that main
// returns.
constexpr char kHelp[] =
    "Usage: deskcheck [--repair] [USERDIR]\n"
    "Checks the shared files of the network in USERDIR (default: the current\n"
    "directory): the user list User.dat/User.nx1, the message store of each\n"
    "user it lists, and each station file named by a menu file MM.DAT in\n"
    "USERDIR or two levels below it. Each file is checked under its lock.\n"
    "The first line tells whether the network is shared or private; in a\n"
    "private network (PRIVATE.MAP) run it as root: it checks the map, that\n"
    "each store is its account's and the drop group's alone, and the drop\n"
    "program msgdrop.\n"
    "  --repair   rebuild each damaged file: the data file's free chain and\n"
    "             header, and the index from the records in use; every\n"
    "             message, user and news item is kept; each rebuilt file\n"
    "             gets the owner, group and mode of the file it replaces\n"
    "             (run it as that owner or as root); in a private network\n"
    "             make a missing drop folder DROP (as root or the store's\n"
    "             account), and, run by a store's own account, take in\n"
    "             the messages waiting in its drop folder (as the desk\n"
    "             does); without --repair they are only counted\n"
    "A file that this account may not read or write is reported \"not\n"
    "checked\", with the cause and who can check it; --repair writes nothing\n"
    "to it. In a network shared by a group (USERDIR setgid), every\n"
    "shared directory and file that the group cannot use, or that is not in\n"
    "the group, is reported too; so is anything writable by everyone.\n"
    "  --help     show this text\n"
    "  --version  show the version\n"
    "Exit status: 0 every file is sound; 1 damage was found and all of it\n"
    "repaired; 2 damage is left (found without --repair, or beyond repair),\n"
    "or the command line or USERDIR is wrong; 3 a file could not be checked\n"
    "(and no damage is left); 4 members cannot share a file or directory (and\n"
    "every file was checked, no damage is left).\n";

}  // namespace

// Settles the command line and the directory first, then checks the network and turns the report
// into lines, a closing sentence and the exit status. Each early return comes before the error
// screen is registered, so none of them has to undo it.
int main(int argc, char** argv) {
  bool repair = false;
  const std::vector<tools::OptionSpec> optionSpecs = {
      {"--repair", false,
       [&](const std::string&) {
         // The handler runs inside ReadCommandLine, so repair has its final value once that call
         // returns. The empty string it returns means that there is no problem to report.
         repair = true;
         return std::string();
       }},
  };
  std::vector<std::string> positional;
  // A value here means that the program is over, with 0 after --help or --version and 2 after a
  // usage error.
  if (const auto end = tools::ReadCommandLine(argc, argv, "deskcheck", kHelp, optionSpecs, &positional)) return *end;
  if (positional.size() > 1) return tools::UsageError("deskcheck", "takes at most one user directory");
  // Trailing slashes are dropped, so "net//" becomes "net", while "/" alone stays the root
  // directory. An empty argument stays empty and is refused below instead of standing for the
  // current directory.
  std::string userDir = positional.empty() ? "." : positional[0];
  while (userDir.size() > 1 && userDir.back() == '/') userDir.pop_back();
  if (userDir.empty() || !platform::IsPlainDirectory(userDir)) {
    // A directory that cannot be reached from here is not missing: nothing
    // in it was checked.
    const platform::DosCode code = platform::DirectoryFailureCode(userDir.empty() ? "." : userDir);
    // An empty name, a path that does not exist and one that gives no error yet is no plain
    // directory all go on to the "is not a directory" message with status 2. Any other cause is
    // named, and the program ends as not checked.
    if (!userDir.empty() && code != platform::dos::kOk && code != platform::dos::kFileNotFound &&
        code != platform::dos::kPathNotFound) {
      // The name comes from the command line and may hold control bytes, so it is made visible
      // before it reaches the terminal.
      std::cerr << "deskcheck: not checked: cannot open the user directory " << platform::ControlBytesVisible(userDir) << ": "
                << keyfiles::CauseText(code) << "\n";
      return tools::kExitNotChecked;
    }
    std::cerr << "deskcheck: " << platform::ControlBytesVisible(userDir) << " is not a directory\n";
    return 2;
  }

  keyfiles::KeyFilesInit();
  // The network once; a repair replaces files with its sync setting.
  const auto network = stores::Network::Open(platform::FileSystem::Posix(), userDir);
  // Checking only reads; a repair changes shared files.
  if (repair && tools::RefuseUnsafeSharing("deskcheck", *network)) return 2;
  platform::StderrReportScreen reportScreen;
  // The engine is handed a pointer to a local object, which is why reportScreen is declared
  // outside the try block and the pointer is cleared again before main returns.
  keyfiles::SetErrorScreen(&reportScreen);
  int code = 0;
  try {
    // Printed before the check starts, so the mode is shown even when a file error stops the work.
    std::cout << tools::NetworkModeLine(userDir) << "\n";
    // The whole network is gone through before the first file line is printed. If the engine ends
    // the check with ProgramEnd, no file lines appear, only the mode line and the message of the
    // handler.
    const tools::NetworkReport report = tools::CheckNetwork(userDir, repair, network->Sync().On(), network->Files());
    for (const auto& file : report.files)
      // Names in the report come from shared files: no byte of them may
      // act on the terminal.
      for (const auto& line : tools::ReportLines(file)) std::cout << platform::ControlBytesVisible(line) << "\n";
    // One status stands for all files and also picks the closing sentence. Damage that is left has
    // no case of its own and falls to the default.
    code = report.ExitCode();
    switch (code) {
      case tools::kExitSound: std::cout << "deskcheck: every file is sound\n"; break;
      case tools::kExitRepaired: std::cout << "deskcheck: damage repaired\n"; break;
      case tools::kExitNotChecked:
        std::cout << "deskcheck: not every file could be checked (see above); no damage left in the others\n";
        // The hint is for a member's run only: in a private network the stores belong to separate
        // accounts, so files that a member cannot check are expected there. Account 0 is root, who
        // gets no such hint.
        if (stores::IsPrivateNetwork(userDir) && platform::EffectiveAccount() != 0)
          std::cout << "deskcheck: checked as a member of a private network: the rest is the administrator's "
                       "(deskcheck as root checks it)\n";
        break;
      case tools::kExitNotShared:
        std::cout << "deskcheck: every file is sound, but members cannot share what is named above\n";
        break;
      default: std::cout << "deskcheck: damage left\n"; break;
    }
  } catch (const platform::ProgramEnd&) {
    // The engine's error report has been shown: a repair that failed on a
    // read or write. The old files stay as they were.
    std::cout << "deskcheck: stopped by a file error; the file being repaired is as it was\n";
    // The exception skipped the assignment from the report, so code would still be 0 and claim
    // that every file is sound.
    code = 2;
  }
  // Reached after a normal check and after a file error alike, while reportScreen still exists.
  keyfiles::SetErrorScreen(nullptr);
  return code;
}
