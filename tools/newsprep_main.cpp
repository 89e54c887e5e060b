// newsprep: creates a news (station) file.
//
//   newsprep [--force] <news file name>
//
// With any other arguments it writes only its syntax line and ends with 2,
// the exit code of a usage error. The extra flags --help and --version
// count only as the one and only argument; a station file of that name can
// still be made as ./--help. An existing station that holds news items (or
// a file that is no station) is emptied only with --force or after a yes
// at the terminal.
#include <iostream>
#include <string>

#include "stores/network.h"
#include "console/console.h"
#include "console/error_box.h"
#include "keyfiles/engine.h"
#include "keyfiles/error_report.h"
#include "platform/directories.h"
#include "platform/durable_replace.h"
#include "platform/program_end.h"
#include "terminal/on_demand_terminal_platform.h"
#include "platform/shared_mode.h"
#include "platform/standard_input.h"
#include "tools/command_line.h"
#include "tools/news_file_maker.h"
#include "tools/program_info.h"
#include "tools/shared_directory_check.h"

namespace {

constexpr char kHelp[] =
    "Usage: newsprep [--force] <news file name>\n"
    "Creates (or empties) a news station file: a keyed data file of 64-byte\n"
    "news records holding the header and one record that is no news item, so\n"
    "that the new station shows \"No News!\". At most 66 characters of name.\n"
    "Missing directories on the way are made as the network's own (writable\n"
    "by its group in a setgid user directory). An existing station that holds\n"
    "news items, or a file that is no station, is kept unless --force is given\n"
    "or the user says yes at the terminal.\n"
    "Prints nothing on success. Exit status: 0 made; 1 an existing file kept\n"
    "(no --force, no yes) or a directory that cannot be made; 2 wrong\n"
    "arguments or a name that is too long; 6 the file cannot be created or\n"
    "written (the keyed-file engine's error report says why).\n"
    "  --force    empty an existing station (or replace a file) without asking\n"
    "  --help     show this text\n"
    "  --version  show the version\n";

void Tell(const std::string& line) { std::cerr << "newsprep: " << line << "\n"; }

std::string ItemsText(std::int32_t items) {
  return std::to_string(items) + (items == 1 ? " news item" : " news items");
}

// Whether the file in the way may be emptied: asked at the terminal; from a
// script (standard input not a terminal) never.
bool EmptyingAllowed(const std::string& name, const tools::ExistingFile& existing) {
  const std::string what = existing.station ? name + " holds " + ItemsText(existing.items)
                                            : name + " is there and is no station file";
  if (!platform::StandardInputIsTerminal()) {
    Tell(what + "; it is kept. Use --force to " + (existing.station ? "empty it" : "replace it"));
    return false;
  }
  std::cout << what << ". " << (existing.station ? "Empty it" : "Replace it") << "? [y/N] " << std::flush;
  std::string answer;
  if (platform::ReadStandardInputLine(&answer) != platform::InputLine::kLine) answer.clear();
  if (answer == "y" || answer == "Y" || answer == "yes" || answer == "YES" || answer == "Yes") return true;
  Tell("left " + name + " as it is");
  return false;
}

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
  const bool force = argc == 3 && std::string(argv[1]) == "--force";
  if (argc != 2 && !force) {
    std::cout << tools::kNewsPrepSyntax << "\n";
    return 2;
  }
  const std::string name = argv[argc - 1];
  if (name.size() > tools::kMaxNewsFileName) {
    // Cutting the name would create a file under another name.
    std::cout << "News file name too long! At most " << tools::kMaxNewsFileName << " characters\n";
    return 2;
  }
  // The station's directory, made as the network's own when it is missing.
  const std::string directory = platform::ParentDirectoryOf(name);
  const bool directoryMissing = !platform::IsPlainDirectory(directory);
  if (directoryMissing) {
    platform::ForgetNotedErrno();
    const platform::DosCode made = platform::MakeSharedDirectories(directory);
    if (made != platform::dos::kOk) {
      Tell("cannot make the directory " + directory + ": " + keyfiles::CauseText(made));
      return 1;
    }
  }
  // The station's directory stands for its network (newsprep is told no
  // user directory): the workstation's sync setting, or SYNC.ON beside the
  // station, and the traits of its file system.
  const auto network = stores::Network::Open(platform::FileSystem::Posix(), directory);
  if (const auto refused = tools::RefuseUnsafeSharing("newsprep", *network)) return *refused;
  const bool syncs = network->Sync().On();
  // A directory made here reaches the disk before the station in it.
  if (directoryMissing) {
    const platform::DosCode synced = platform::SyncEntryOf(network->Files(), directory, syncs);
    if (synced != platform::dos::kOk) {
      Tell("cannot sync the directory that holds " + directory + ": " + keyfiles::CauseText(synced));
      return 1;
    }
  }
  // A station with news (or a file that is no station) is not emptied
  // unasked.
  const tools::ExistingFile existing = tools::LookAtExistingFile(name);
  if (!force && existing.readable && !existing.NothingToLose() && !EmptyingAllowed(name, existing)) return 1;
  // No screen of its own: a fatal error report shows its box on the
  // terminal and waits for a key when a user sits at one; from a script its
  // lines end up on standard error.
  terminal::OnDemandTerminalPlatform reportPlatform(terminal::OnDemandTerminalPlatform::UserAtTerminal());
  console::Console reportConsole(reportPlatform);
  console::ErrorBox reportBox(reportConsole);
  keyfiles::SetErrorScreen(&reportBox);
  int code = 0;
  try {
    tools::MakeNewsFile(name, syncs, network->Files());
  } catch (const platform::ProgramEnd& end) {
    code = tools::FailureExitCode(end.exitCode);
  }
  keyfiles::SetErrorScreen(nullptr);
  return code;
}
