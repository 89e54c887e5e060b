// Shutdown: the menu file is saved when a menu was edited or the news delay
// changed (and closed in any case), the windows are released and the screen
// is cleared white on black. A save that fails is told on the status line
// for kSaveFailurePauseMs and kept readable on the terminal after the end.
#pragma once

namespace shell {

struct RunState;

inline constexpr unsigned kSaveFailurePauseMs = 2000;

void Shutdown(RunState& run);

}  // namespace shell
