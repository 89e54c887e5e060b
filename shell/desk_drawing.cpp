// DrawDesk: the whole screen, drawn once after start-up.
#include "console/desk.h"
#include "shell/run_state.h"
#include "shell/start_up.h"

namespace shell {

void DrawDesk(RunState& run) {
  console::DrawTitle(run.Console, run.UserName);
  run.MainMenu->ShowPage(run.StartChoice);
  DrawMessageCenter(run);
  // The caption "Menu Choices" of the submenu of choice 2 serves all nine.
  run.SubMenu(2).DrawFrame();
  DrawTicker(run);
}

}  // namespace shell
