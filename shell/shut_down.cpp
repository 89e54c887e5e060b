#include "shell/shut_down.h"

#include "shell/run_state.h"

namespace shell {

namespace {

// Shows why the menu changes were not saved, long enough to be read, and
// keeps the text readable on the terminal after the end.
void TellSaveFailure(RunState& run, const std::string& text) {
  run.StatusLine.Open();
  run.StatusLine.Show(text, true);
  run.Console.PauseMs(kSaveFailurePauseMs);
  run.StatusLine.Close();
  run.Console.Platform().KeepAfterExit(text);
}

}  // namespace

void Shutdown(RunState& run) {
  const platform::DosCode saved =
      run.MenuFile.Shutdown(run.UserName, run.NewsDelay, *run.MainMenu, run.SubMenuPointers());
  if (saved != platform::dos::kOk) TellSaveFailure(run, run.MenuFile.SaveFailureText(saved));
  run.MainMenu.reset();
  for (auto& subMenu : run.SubMenus) subMenu.reset();
  ReleaseTicker(run);
  run.Console.TextColor(15);
  run.Console.TextBackground(0);
  run.Console.ClrScr();
}

}  // namespace shell
