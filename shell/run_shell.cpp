#include "shell/run_shell.h"

#include "shell/main_loop.h"
#include "shell/run_state.h"
#include "shell/shut_down.h"
#include "shell/start_up.h"

namespace shell {

void RunShell(console::Console& console, const Arguments& arguments, HandOffTarget& handOff,
              platform::FileSystem& fileSystem, const stores::Network& network) {
  RunState run(console, handOff, fileSystem, network);
  StartUp(run, arguments);
  MainLoop(run);
  Shutdown(run);
}

void RunShell(console::Console& console, const Arguments& arguments, HandOffTarget& handOff,
              platform::FileSystem& fileSystem) {
  const auto network = stores::Network::Open(fileSystem, arguments.UserDir);
  RunShell(console, arguments, handOff, fileSystem, *network);
}

}  // namespace shell
