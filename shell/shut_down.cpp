#include "shell/shut_down.h"

#include "shell/run_state.h"

namespace shell {

void Shutdown(RunState& run) {
  run.MenuFile.Shutdown(run.UserName, run.NewsDelay, *run.MainMenu, run.SubMenuPointers());
  run.MainMenu.reset();
  for (auto& subMenu : run.SubMenus) subMenu.reset();
  ReleaseTicker(run);
  run.Console.TextColor(15);
  run.Console.TextBackground(0);
  run.Console.ClrScr();
}

}  // namespace shell
