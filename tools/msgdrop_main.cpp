// msgdrop: the drop program of a private network. Installed setgid to the
// network's drop group, it is the only way another account writes a
// user's message store: it delivers one message, from the user that the
// network's account map gives the calling account, and does nothing else.
//
//   msgdrop [--sync] USERDIR RECIPIENT      (the message on standard input)
//
// --sync is the calling workstation's sync setting (DESKHALL_SYNC), which
// the empty environment cannot carry: it can only make the delivery sync
// more, never less than the network's SYNC.ON asks.
//
// It starts from a clean state (no environment, its own umask, only the
// standard descriptors), checks the network before it trusts it, and
// leaves the message in the recipient's drop folder (tools/message_drop.h,
// stores/drop_folder.h); it never opens the recipient's store.
#include <iostream>
#include <string>
#include <vector>

#include "keyfiles/engine.h"
#include "platform/local_clock.h"
#include "platform/private_access.h"
#include "platform/program_end.h"
#include "platform/shared_mode.h"
#include "platform/stderr_report_screen.h"
#include "platform/cp437.h"
#include "platform/text.h"
#include "stores/message_drop.h"
#include "stores/result_texts.h"
#include "stores/network.h"
#include "tools/command_line.h"
#include "tools/message_drop.h"
#include "tools/shared_directory_check.h"

namespace {

constexpr char kProgram[] = "msgdrop";

constexpr char kHelp[] =
    "Usage: msgdrop [--sync] USERDIR RECIPIENT\n"
    "The drop program of a private deskhall network: delivers one message\n"
    "into the message store of RECIPIENT (a user name of the user list in\n"
    "USERDIR), from the user that the network's PRIVATE.MAP gives the calling\n"
    "account. The desk and msgpost run it; it is installed setgid to the\n"
    "network's drop group. Standard input holds the message: four lines of\n"
    "40 characters (code page 437), 160 bytes. --sync: the calling\n"
    "workstation syncs its changes (DESKHALL_SYNC), as SYNC.ON does for all.\n"
    "The message is left as one file in the recipient's drop folder, which\n"
    "the recipient's own programs take into the store.\n"
    "Exit status: 0 delivered, 1 refused (see the message; a full drop\n"
    "folder), 2 usage error, 3 no message store, 6 the drop failed (a full\n"
    "disk, an I/O error; nothing of it left), 7 a failed drop could not be\n"
    "taken back (it may be delivered).\n";

int Refuse(const std::string& why) {
  std::cerr << kProgram << ": " << platform::ControlBytesVisible(why) << "; nothing delivered\n";
  return stores::drop_exit::kRefused;
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// A setgid program cannot be traced, and the leak check traces the
// program at its end: a sanitizer build of the drop program checks its
// memory accesses but not its leaks. Its environment is emptied by its
// callers, so the setting is built in.
extern "C" const char* __lsan_default_options() { return "detect_leaks=0"; }
#endif

int main(int argc, char** argv) {
  // Before anything reads the environment or opens a file.
  platform::StartWithCleanState();
  platform::OpenNewFilesToDirectoryOwner();
  std::vector<std::string> positional;
  bool workstationSync = false;
  const std::vector<tools::OptionSpec> optionSpecs = {
      {"--sync", false,
       [&](const std::string&) {
         workstationSync = true;
         return std::string();
       }},
  };
  if (const auto end = tools::ReadCommandLine(argc, argv, kProgram, kHelp, optionSpecs, &positional)) return *end;
  if (positional.size() != 2) return tools::UsageError(kProgram, "needs USERDIR and RECIPIENT");
  if (platform::EffectiveAccount() != platform::CallingAccount())
    return Refuse("msgdrop must be installed setgid only, never setuid");
  std::string problem;
  if (!tools::EnterPrivateNetwork(positional[0], &problem)) return Refuse(problem);
  // In the user directory now: the network once, with the caller's sync
  // setting beside its SYNC.ON.
  const auto network =
      stores::Network::Open(platform::FileSystem::Posix(), ".", stores::Network::Options{workstationSync});
  if (const auto refused = tools::RefuseUnsafeSharing(kProgram, *network)) return *refused;
  std::string input;
  if (!platform::ReadStandardInputExactly(stores::kDropInputSize, &input))
    return Refuse("the message on standard input must be exactly " + std::to_string(stores::kDropInputSize) +
                  " bytes");

  keyfiles::KeyFilesInit();
  int code = stores::drop_exit::kRefused;
  {
    platform::StderrReportScreen reportScreen;
    keyfiles::SetErrorScreen(&reportScreen);
    try {
      const tools::DropOutcome outcome =
          tools::DropMessage(positional[1], input, platform::CallingAccount(), platform::EffectiveGroup(),
                             platform::LocalNow(), network->Sync(), network->Files());
      const std::string name = tools::Utf8FromStored(outcome.recipient.empty() ? positional[1] : outcome.recipient);
      const stores::ToolReport report =
          stores::DeliveryReport(kProgram, platform::TrimRight(name), stores::Delivery{outcome.result, outcome.told});
      std::cout << report.out;
      std::cerr << report.err;
      code = stores::DropExitCodeOf(outcome.result);
    } catch (const platform::ProgramEnd&) {
      // The engine's report is on standard error; the change was rolled
      // back or never made.
      code = stores::drop_exit::kRefused;
    }
    keyfiles::SetErrorScreen(nullptr);
  }
  return code;
}
