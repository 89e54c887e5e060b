// One run of the shell on a console: StartUp, MainLoop, Shutdown. Ends
// early by throwing platform::ProgramEnd (a failed start-up check, Ctrl-C,
// a fatal error of the keyed-file engine); the caller catches it.
#pragma once

#include "console/console.h"
#include "platform/file_system.h"
#include "shell/arguments.h"
#include "shell/hand_off_target.h"
#include "stores/network.h"

namespace shell {

// On the network `network`, opened by the caller for the user directory of
// `arguments`.
void RunShell(console::Console& console, const Arguments& arguments, HandOffTarget& handOff,
              platform::FileSystem& fileSystem, const stores::Network& network);
// The same on the network of `arguments` opened here.
void RunShell(console::Console& console, const Arguments& arguments, HandOffTarget& handOff,
              platform::FileSystem& fileSystem);

}  // namespace shell
