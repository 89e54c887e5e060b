// The run state of one run of the shell: the arguments, the user, the news
// delay, the menu file and every window of the desk. One instance lives from
// start-up to the end of the program; the windows live in it for the whole
// run.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "console/console.h"
#include "console/status_line.h"
#include "messaging/message_center.h"
#include "news/stations.h"
#include "shell/arguments.h"
#include "shell/hand_off_target.h"
#include "shell/message_center_steps.h"
#include "shell/station_steps.h"
#include "stores/network.h"
#include "windows/main_menu_window.h"
#include "windows/menu_file.h"
#include "windows/sub_menu_window.h"

namespace shell {

// The screen saver's count (see screen_saver.h).
struct SaverState {
  std::uint16_t IdleSeconds = 0;
  std::string LastClock;
};

// The status line's field: column 19, row 24, 60 columns.
inline constexpr int kStatusColumn = 19;
inline constexpr int kStatusRow = 24;
inline constexpr int kStatusWidth = 60;

struct RunState {
  RunState(console::Console& console, HandOffTarget& handOff, platform::FileSystem& fileSystem,
           const stores::Network& network);

  console::Console& Console;
  HandOffTarget& HandOffBuffer;  // the launcher's Str63
  platform::FileSystem& FileSystem;
  // The network of the user directory, opened before the run.
  const stores::Network& Network;

  // Arguments 1, 2, 5 and 6; 3 and 4 went into HandOffBuffer.
  std::string UserDir;
  std::string MenuDir;
  // The menu directory, held from start-up to the save at shutdown: the
  // menu file is read and replaced through this one descriptor.
  std::unique_ptr<platform::DirectoryHandle> MenuDirectory;
  std::uint16_t StartChoice = 0;
  std::uint16_t StartStation = 0;

  char UserLetter = '\0';
  std::string UserName;  // empty until the user check has run

  std::uint16_t NewsDelay = 0;
  std::uint16_t DelayAtStart = 0;

  windows::MenuFile MenuFile;
  console::StatusLine StatusLine;
  std::unique_ptr<windows::MainMenuWindow> MainMenu;
  // The submenus of the main choices 2..10; the last one is the StationList.
  std::array<std::unique_ptr<windows::SubMenuWindow>, windows::kSubMenuCount> SubMenus;

  messaging::MessageCenter Messages;  // the recipient list and the message center
  news::Stations Stations;            // the news ticker
  SaverState Saver;
  // The platform's monotonic time of the next ticker step (0: the first
  // pass steps at once); see main_loop.h.
  std::uint64_t NextTickerStepMs = 0;
  // The password of the current keyboard lock, in upper case; in memory
  // only, never written to any file, replaced by the next lock.
  std::string LockPassword;

  // The submenu of main choice `choice` (2..10).
  windows::SubMenuWindow& SubMenu(int choice) { return *SubMenus[static_cast<std::size_t>(choice - 2)]; }
  windows::SubMenuWindow& StationList() { return SubMenu(10); }
  windows::SubMenuWindows SubMenuPointers();
};

}  // namespace shell
