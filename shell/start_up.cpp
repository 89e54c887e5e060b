#include "shell/start_up.h"

#include "keyfiles/engine.h"
#include "platform/program_end.h"
#include "sharing/sync_setting.h"
#include "shell/run_state.h"
#include "shell/screen_saver.h"
#include "shell/user_check.h"

namespace shell {

namespace {
// How often FatalStartup looks for a key while it waits.
constexpr unsigned kKeyPollMs = 50;
}  // namespace

void FatalStartup(RunState& run, const std::string& message) {
  run.Console.WriteAt(5, 10, message);
  while (!run.Console.KeyWaiting()) run.Console.PauseMs(kKeyPollMs);
  run.HandOffBuffer.Write("ESC");
  platform::EndProgram(0);
}

void StartUp(RunState& run, const Arguments& arguments) {
  // Every file is opened for reading and writing, shared with the other
  // workstations: that is how the platform's files always open.
  run.Console.RefreshDate();

  run.UserDir = arguments.UserDir;
  // The network's durability setting lives beside User.dat.
  sharing::ReadNetworkSyncSetting(keyfiles::CurrentFileSystem(), run.UserDir);
  run.MenuDir = arguments.MenuDir;
  run.StartChoice = arguments.StartChoice;
  run.StartStation = arguments.StartStation;

  run.StatusLine.Init(kStatusColumn, kStatusRow, kStatusWidth);

  if (run.MenuFile.Open(windows::MenuFilePath(run.MenuDir)) != 0) FatalStartup(run, kMenuFileMissing);
  run.NewsDelay = run.MenuFile.NewsDelay();
  run.DelayAtStart = run.NewsDelay;

  run.UserLetter = UserLetterOf(run.MenuDir);

  run.MainMenu = std::make_unique<windows::MainMenuWindow>(run.Console);
  run.MenuFile.LoadMainMenu(*run.MainMenu);

  {
    UserList users;
    OpenUserList(run, users);
    BuildRecipientList(run, users.Data, users.Index);
    const UserRecord record = FindUser(run, users);
    BuildMessageCenter(run, record.data());
    CloseUserList(users);
  }

  for (auto& subMenu : run.SubMenus) {
    subMenu = std::make_unique<windows::SubMenuWindow>(run.Console);
    run.MenuFile.LoadSubMenu(*subMenu);
  }

  SelectStartStation(run);
  BuildTicker(run);
  // The clock text is read first: before the first refresh it is empty,
  // and the first pass would count that change as an idle second.
  run.Console.RefreshTime();
  ScreenSaverReset(run);
  DrawDesk(run);
}

}  // namespace shell
