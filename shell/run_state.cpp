#include "shell/run_state.h"

namespace shell {

RunState::RunState(console::Console& console, HandOffTarget& handOff, platform::FileSystem& fileSystem,
                   const stores::Network& network)
    : Console(console),
      HandOffBuffer(handOff),
      FileSystem(fileSystem),
      Network(network),
      MenuFile(fileSystem, network.Sync().On()),
      StatusLine(console, kStatusColumn, kStatusRow, kStatusWidth),
      Messages(console),
      Stations(console, fileSystem, network.Sync()) {}

windows::SubMenuWindows RunState::SubMenuPointers() {
  // Borrowed pointers: SubMenus keeps ownership, and a submenu not yet made gives null.
  windows::SubMenuWindows pointers{};
  for (std::size_t i = 0; i < SubMenus.size(); ++i) pointers[i] = SubMenus[i].get();
  return pointers;
}

}  // namespace shell
