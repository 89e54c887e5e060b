// The screen saver: after 30 changes of the clock text seen by idle passes
// of the main loop (30 seconds while a pass takes less than a second) the
// screen goes blank with one line until a key is pressed.
#pragma once

#include <cstdint>

namespace shell {

struct RunState;

inline constexpr std::uint16_t kSaverIdleSeconds = 30;
inline constexpr char kSaverText[] = "Screen has been saved! Press any key to restore!";

// IdleSeconds := 0; the last seen clock := TimeText.
void ScreenSaverReset(RunState& run);
// Counts a new clock second; at 30 blanks the screen, waits for one key
// (read whole and discarded, Ctrl-C included) and restores the screen.
void ScreenSaverTick(RunState& run);

}  // namespace shell
