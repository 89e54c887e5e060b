#include "shell/start_up.h"

#include <algorithm>
#include <string_view>

#include "keyfiles/engine.h"
#include "keyfiles/error_report.h"
#include "platform/cp437.h"
#include "platform/open_failure.h"
#include "platform/program_end.h"
#include "shell/exit_codes.h"
#include "shell/run_state.h"
#include "shell/screen_saver.h"
#include "shell/user_check.h"

namespace shell {

namespace {
// How often FatalStartup looks for a key while it waits.
constexpr unsigned kKeyPollMs = 50;
// The cause under the message: rows 11 to 13 from column 5, cut there.
constexpr int kCauseRow = 11;
constexpr int kCauseRows = 3;
constexpr std::size_t kCauseWidth = 74;

// A UTF-8 text (paths from the command line, the system's words) as PC
// characters for the screen: a character the set lacks, a control
// character or a byte that is not UTF-8 shows as "?".
std::string ScreenText(std::string_view text) {
  std::string shown;
  while (true) {
    std::string part;
    const auto refusal = platform::Utf8ToCp437(text, part);
    shown += part;
    if (!refusal) return shown;
    shown += '?';
    std::size_t skip = 1;
    char32_t character = 0;
    if (!refusal->malformed) (void)platform::DecodeUtf8(text.substr(refusal->offset), &character, &skip);
    text = text.substr(std::min(text.size(), refusal->offset + std::max<std::size_t>(skip, 1)));
  }
}
}  // namespace

void FatalStartup(RunState& run, const std::string& message, int exitCode, const std::string& reason) {
  run.Console.WriteAt(5, 10, message);
  // The cause stands right under the message, not only on standard error
  // once the screen is gone.
  const std::string cause = ScreenText(reason);
  for (int row = 0; row < kCauseRows && static_cast<std::size_t>(row) * kCauseWidth < cause.size(); ++row)
    run.Console.WriteAt(5, kCauseRow + row, cause.substr(static_cast<std::size_t>(row) * kCauseWidth, kCauseWidth));
  while (!run.Console.KeyWaiting()) run.Console.PauseMs(kKeyPollMs);
  run.HandOffBuffer.Write("ESC");
  // What stood on the PC's screen after the end stays readable here too.
  run.Console.Platform().KeepAfterExit(message);
  platform::EndProgram(exitCode, reason);
}

std::string OpenFailure(const std::string& path, bool forWriting, int dosCode) {
  std::string cause = platform::OpenFailureCause(path, forWriting);
  if (cause.empty()) cause = keyfiles::ErrorText(dosCode);
  if (cause.empty()) cause = "error " + std::to_string(dosCode);
  return path + ": " + cause;
}

namespace {

// The menu names the commands that the desk runs as this user: a menu
// directory or menu file that another account owns or can write would let
// that account run commands as this one. The desk refuses it, as a careful
// server refuses a key file that others can change, and names the fix.
void RefuseMenuOfOthers(RunState& run, const std::string& menuPath) {
  run.MenuDirectory = platform::DirectoryHandle::Hold(run.MenuDir);
  if (run.MenuDirectory == nullptr) return;  // not there: the open tells
  std::string file = run.MenuDirectory->Name();
  std::string problem = run.MenuDirectory->NotPrivateBecause();
  if (problem.empty()) {
    file = menuPath;
    problem = run.MenuDirectory->NotPrivateBecause(windows::kMenuFileName);
  }
  if (problem.empty()) return;
  FatalStartup(run, kMenuNotPrivate, kExitMenuFile,
               file + " " + problem + ": another account could change the commands the desk runs; " +
                   "make it a regular file and directory of this account that only it can write (chown, chmod go-w)");
}

}  // namespace

void StartUp(RunState& run, const Arguments& arguments) {
  // Every file is opened for reading and writing, shared with the other
  // workstations: that is how the platform's files always open.
  run.Console.RefreshDate();

  // The network (its sync setting, mode and traits) was opened before.
  run.UserDir = run.Network.UserDir();
  run.MenuDir = arguments.MenuDir;
  run.StartChoice = arguments.StartChoice;
  run.StartStation = arguments.StartStation;

  run.StatusLine.Init(kStatusColumn, kStatusRow, kStatusWidth);

  const std::string menuPath = windows::MenuFilePath(run.MenuDir);
  RefuseMenuOfOthers(run, menuPath);
  if (const platform::DosCode code = run.MenuFile.Open(menuPath); code != platform::dos::kOk)
    FatalStartup(run, kMenuFileMissing, kExitMenuFile, OpenFailure(menuPath, /*forWriting=*/true, code));
  run.NewsDelay = run.MenuFile.NewsDelay();
  run.DelayAtStart = run.NewsDelay;

  run.UserLetter = UserLetterOf(run.MenuDir);

  run.MainMenu = std::make_unique<windows::MainMenuWindow>(run.Console);
  run.MenuFile.LoadMainMenu(*run.MainMenu);

  {
    const stores::UserList users = ReadUserList(run);
    BuildRecipientList(run, users);
    const UserRecord record = FindUser(run, users);
    BuildMessageCenter(run, record.data());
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
