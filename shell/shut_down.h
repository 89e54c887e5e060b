// Shutdown: the menu file is saved when a menu was edited or the news delay
// changed (and closed in any case), the windows are released and the screen
// is cleared white on black.
#pragma once

namespace shell {

struct RunState;

void Shutdown(RunState& run);

}  // namespace shell
