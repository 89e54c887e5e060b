/*
 * Holds the whole run in one local RunState, so a ProgramEnd thrown midway skips Shutdown but
 * still releases the windows as it unwinds.
 */
#include "shell/run_shell.h"

#include "shell/main_loop.h"
#include "shell/run_state.h"
#include "shell/shut_down.h"
#include "shell/start_up.h"

namespace shell {

void RunShell(console::Console& console, const Arguments& arguments, HandOffTarget& handOff,
              platform::FileSystem& fileSystem) {
  RunState run(console, handOff, fileSystem);
  StartUp(run, arguments);
  MainLoop(run);
  Shutdown(run);
}

}  // namespace shell
